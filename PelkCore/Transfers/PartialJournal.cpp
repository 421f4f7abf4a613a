#include "PartialJournal.h"

#include "TransferPaths.h"

#include "Platform/FileNameCodec.h"
#include "Platform/ProcessStat.h"
#include "Platform/FileOps.h"
#include "Platform/PelkError.h"
#include "Platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

namespace {

QByteArray currentBootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The fields of an entry: the item's path, where to put it back, then its owner (absent from
// entries written before they named one).
constexpr qsizetype ownerFields = 5;

} // namespace

// Read afresh for each journal (a forked child is a process of its own); the boot stays.
PartialJournal::Owner PartialJournal::Owner::thisProcess()
{
    static const QByteArray boot = currentBootId();
    Owner owner;
    owner.bootId = boot;
    owner.pid = ::getpid();
    owner.startTime = startTimeOf(owner.pid).value_or(0);
    return owner;
}

std::optional<quint64> PartialJournal::Owner::startTimeOf(qint64 pid)
{
    return ProcessStat::startTimeOfRunning(pid);
}

bool PartialJournal::Owner::isAlive() const
{
    // A start time counts from the machine's boot: after a reboot no entry's process runs.
    if (bootId.isEmpty() || bootId != thisProcess().bootId)
        return false;
    return startTimeOf(pid) == startTime;
}

PartialJournal::PartialJournal(QString folder, Owner owner) : m_folder(std::move(folder)), m_owner(std::move(owner)) {}

PartialJournal::Item::Item(std::shared_ptr<PartialJournal> journal, QString path, QString restoreTo)
    : m_journal(std::move(journal)), m_path(std::move(path)), m_restoreTo(std::move(restoreTo))
{
    if (m_journal)
        m_entry = m_journal->record(m_path, m_restoreTo);
}

PartialJournal::Item::~Item()
{
    settle();
}

void PartialJournal::Item::release()
{
    if (m_done)
        return;
    m_done = true;
    if (m_journal)
        m_journal->forget(m_entry);
}

void PartialJournal::Item::settle()
{
    if (m_done)
        return;
    m_done = true;
    // An item that could not be settled keeps its entry, so the next start tries again.
    if (settleItem(m_path, m_restoreTo) && m_journal)
        m_journal->forget(m_entry);
}

bool PartialJournal::settleItem(const QString &path, const QString &restoreTo)
{
    // Only ever touch the hidden names the engine makes itself.
    if (!QFileInfo(path).fileName().startsWith(QLatin1String(prefix)))
        return true;
    try {
        if (!restoreTo.isEmpty() && !TransferPaths::itemStat(restoreTo) && TransferPaths::itemStat(path)) {
            FileOps::renameNoReplace(path, restoreTo);
            return true;
        }
        // Made or set aside by the engine itself: read-only folders inside are no obstacle.
        FileOps::removeOwnTree(path);
        return true;
    } catch (const PelkError &) {
        return false;
    }
}

QString PartialJournal::record(const QString &path, const QString &restoreTo)
{
    if (m_folder.isEmpty())
        return {};
    QDir().mkpath(m_folder);
    const QString entry = m_folder + QLatin1Char('/') + QFileInfo(path).fileName();
    // NUL-separated: a path may hold any other byte, newlines included.
    QByteArray data = FileNameCodec::encode(path);
    data += '\0';
    data += FileNameCodec::encode(restoreTo);
    data += '\0';
    data += m_owner.bootId + '\0' + QByteArray::number(m_owner.pid) + '\0' + QByteArray::number(m_owner.startTime) + '\0';
    UniqueFd fd(::open(FileNameCodec::encode(entry).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return {};
    const bool written = ::write(fd.get(), data.constData(), size_t(data.size())) == data.size();
    // An item set aside must be found again even after a power cut; plain partial output can
    // at worst stay behind as a hidden orphan.
    if (written && !restoreTo.isEmpty())
        ::fdatasync(fd.get());
    fd.reset();
    if (!restoreTo.isEmpty()) {
        const UniqueFd folder(::open(FileNameCodec::encode(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.isValid())
            ::fsync(folder.get());
    }
    return entry;
}

void PartialJournal::forget(const QString &entry)
{
    if (!entry.isEmpty())
        ::unlink(FileNameCodec::encode(entry).constData());
}

void PartialJournal::recover()
{
    if (m_folder.isEmpty())
        return;
    const QDir folder(m_folder);
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        const QString entry = folder.filePath(name);
        QByteArray data;
        try {
            data = FileOps::readRegularFile(entry, 1 << 20);
        } catch (const PelkError &) {
            continue;
        }
        const QList<QByteArray> parts = data.split('\0');
        if (parts.size() > ownerFields) {
            // Work in progress of a process that still runs (another login, pelk-bench): its
            // own to finish or settle.
            const Owner owner{parts[2], parts[3].toLongLong(), parts[4].toULongLong()};
            if (owner.isAlive())
                continue;
        }
        // A half-written entry names nothing that was made yet.
        bool settled = true;
        if (parts.size() >= 3 && !parts[0].isEmpty())
            settled = settleItem(FileNameCodec::decode(parts[0]), FileNameCodec::decode(parts[1]));
        if (settled)
            forget(entry);
    }
}

} // namespace Pelk
