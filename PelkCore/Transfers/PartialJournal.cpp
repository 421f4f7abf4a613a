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

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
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

// An entry is written whole under this prefix and the writer's identity, then renamed into
// place: ".writing.<boot>.<pid>.<start>.<entry name>".
const QString writingPrefix = QStringLiteral(".writing.");

// How long an entry written by an older Pelk (which wrote under the final name) may stand
// empty or cut short while its writer may still be at work on it.
constexpr int halfWrittenGraceSeconds = 60;

QString writingName(const PartialJournal::Owner &owner, const QString &entryName)
{
    return writingPrefix + QString::fromLatin1(owner.bootId) + QLatin1Char('.') + QString::number(owner.pid)
        + QLatin1Char('.') + QString::number(owner.startTime) + QLatin1Char('.') + entryName;
}

// The writer named by a name writingName made; none for a name of another form.
std::optional<PartialJournal::Owner> writerOf(const QString &name)
{
    if (!name.startsWith(writingPrefix))
        return std::nullopt;
    const QStringList fields = name.mid(writingPrefix.size()).split(QLatin1Char('.'));
    if (fields.size() < 4)
        return std::nullopt;
    bool pidOk = false;
    bool startOk = false;
    PartialJournal::Owner owner{fields[0].toLatin1(), fields[1].toLongLong(&pidOk), fields[2].toULongLong(&startOk)};
    if (!pidOk || !startOk)
        return std::nullopt;
    return owner;
}

bool isYoungerThan(const QString &path, int seconds)
{
    struct stat st;
    if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0)
        return false;
    return std::time(nullptr) - st.st_mtim.tv_sec < seconds;
}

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
    const QString name = QFileInfo(path).fileName();
    const QString entry = m_folder + QLatin1Char('/') + name;
    // NUL-separated: a path may hold any other byte, newlines included.
    QByteArray data = FileNameCodec::encode(path);
    data += '\0';
    data += FileNameCodec::encode(restoreTo);
    data += '\0';
    data += m_owner.bootId + '\0' + QByteArray::number(m_owner.pid) + '\0' + QByteArray::number(m_owner.startTime) + '\0';
    // Written whole before it takes its name: another process's start never meets it half
    // written (which would look like an entry naming nothing, to be removed, leaving this
    // process's item hidden for good should it then die).
    const QByteArray writing = FileNameCodec::encode(QString(m_folder + QLatin1Char('/') + writingName(m_owner, name)));
    UniqueFd fd(::open(writing.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return {};
    bool written = ::write(fd.get(), data.constData(), size_t(data.size())) == data.size();
    // An item set aside must be found again even after a power cut; plain partial output can
    // at worst stay behind as a hidden orphan.
    if (written && !restoreTo.isEmpty())
        written = ::fdatasync(fd.get()) == 0;
    fd.reset();
    if (!written || ::rename(writing.constData(), FileNameCodec::encode(entry).constData()) != 0) {
        ::unlink(writing.constData());
        return {};
    }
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
        // An entry still being written names no item yet (it is written before the item is
        // made): it goes only once its writer has ended.
        if (name.startsWith(writingPrefix)) {
            const std::optional<Owner> writer = writerOf(name);
            if (!writer || !writer->isAlive())
                forget(entry);
            continue;
        }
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
        // A half-written entry names nothing that was made yet. This version never shows one;
        // an older Pelk running beside it wrote under the final name, so one just made may
        // still be in its writer's hands.
        const bool whole = parts.size() >= 3 && !parts[0].isEmpty();
        if (!whole && isYoungerThan(entry, halfWrittenGraceSeconds))
            continue;
        bool settled = true;
        if (whole)
            settled = settleItem(FileNameCodec::decode(parts[0]), FileNameCodec::decode(parts[1]));
        if (settled)
            forget(entry);
    }
}

} // namespace Pelk
