#include "PartialJournal.h"

#include "FileNameCodec.h"
#include "FileOps.h"
#include "Paths.h"
#include "PelkError.h"
#include "ProcessStat.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

// The fields of an entry: the item's path, where to put it back, then its owner (absent from
// entries written before they named one); for a user's own item, then the word below and the
// place it goes on to. An older Pelk reads the first five and leaves such an item alone (its
// name is none of the partial names it settles).
constexpr qsizetype ownerFields = 5;
const QByteArray usersOwnMark = QByteArrayLiteral("users-own");

// An entry is written whole under this prefix and the writer's identity, then renamed into
// place: ".writing.<boot>.<pid>.<start>.<entry name>".
const QString writingPrefix = QStringLiteral(".writing.");

// How long an entry written by an older Pelk (which wrote under the final name) may stand
// empty or cut short while its writer may still be at work on it.
constexpr int halfWrittenGraceSeconds = 60;

// How long an entry whose item's folder can't be reached is kept for a start that finds the
// volume or share mounted again.
constexpr int unreachableKeptSeconds = 30 * 24 * 60 * 60;

// The hidden names the application gives a user's own item for a moment (".pelk-rename-"):
// only such names are ever moved back.
const QString ownHiddenPrefix = QStringLiteral(".pelk-");

QString writingName(const PartialJournal::Owner &owner, const QString &entryName)
{
    return writingPrefix + owner.tag() + QLatin1Char('.') + entryName;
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

// Something stands at path (a link is not followed).
bool taken(const QString &path)
{
    struct stat st;
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
}

// Nothing stands at path for sure; any other failure to look leaves the item to be tried.
bool gone(const QString &path)
{
    struct stat st;
    return ::lstat(FileNameCodec::encode(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Whether the folder that holds path is there to look into.
bool folderReachable(const QString &path)
{
    return taken(QFileInfo(path).path());
}

} // namespace

// Read afresh for each journal (a forked child is a process of its own); the boot stays.
PartialJournal::PartialJournal(QString folder, Owner owner) : m_folder(std::move(folder)), m_owner(std::move(owner)) {}

std::shared_ptr<PartialJournal> PartialJournal::ofFiles()
{
    return std::make_shared<PartialJournal>(Paths::dataFile(QStringLiteral("file_partials")));
}

PartialJournal::Item::Item(std::shared_ptr<PartialJournal> journal, QString path, QString restoreTo)
    : m_journal(std::move(journal)), m_path(std::move(path)), m_restoreTo(std::move(restoreTo))
{
    if (m_journal)
        m_entry = m_journal->record({m_path, m_restoreTo, {}, false});
}

PartialJournal::Item::Item(std::shared_ptr<PartialJournal> journal, QString path, PutBack putBack)
    : m_journal(std::move(journal)), m_path(std::move(path)), m_restoreTo(std::move(putBack.first)),
      m_then(std::move(putBack.then)), m_usersOwn(true)
{
    if (m_journal)
        m_entry = m_journal->record({m_path, m_restoreTo, m_then, true});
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
    if (settleItem({m_path, m_restoreTo, m_then, m_usersOwn}) && m_journal)
        m_journal->forget(m_entry);
}

void PartialJournal::Item::leave()
{
    m_done = true;
}

bool PartialJournal::settleItem(const Noted &item)
{
    // Only ever touch the hidden names the application makes itself.
    const QString name = QFileInfo(item.path).fileName();
    if (!name.startsWith(item.usersOwn ? ownHiddenPrefix : QLatin1String(prefix)))
        return true;
    try {
        if (gone(item.path))
            return true;
        if (item.usersOwn) {
            // The user's own: moved to where it was or where it was going, never removed.
            for (const QString &place : {item.restoreTo, item.then}) {
                if (!place.isEmpty() && !taken(place)) {
                    FileOps::renameNoReplace(item.path, place);
                    return true;
                }
            }
            return false;
        }
        if (!item.restoreTo.isEmpty() && !taken(item.restoreTo)) {
            FileOps::renameNoReplace(item.path, item.restoreTo);
            return true;
        }
        // Made or set aside by the engine itself: read-only folders inside are no obstacle.
        FileOps::removeOwnTree(item.path);
        return true;
    } catch (const PelkError &) {
        return false;
    }
}

QString PartialJournal::record(const Noted &item)
{
    if (m_folder.isEmpty())
        return {};
    QDir().mkpath(m_folder);
    const QString name = QFileInfo(item.path).fileName();
    const QString entry = m_folder + QLatin1Char('/') + name;
    // NUL-separated: a path may hold any other byte, newlines included.
    QByteArray data = FileNameCodec::encode(item.path);
    data += '\0';
    data += FileNameCodec::encode(item.restoreTo);
    data += '\0';
    data += m_owner.bootId + '\0' + QByteArray::number(m_owner.pid) + '\0' + QByteArray::number(m_owner.startTime) + '\0';
    if (item.usersOwn)
        data += usersOwnMark + '\0' + FileNameCodec::encode(item.then) + '\0';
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
    const bool setAside = !item.restoreTo.isEmpty();
    if (written && setAside)
        written = ::fdatasync(fd.get()) == 0;
    fd.reset();
    if (!written || ::rename(writing.constData(), FileNameCodec::encode(entry).constData()) != 0) {
        ::unlink(writing.constData());
        return {};
    }
    if (setAside) {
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
    QList<NotedEntry> usersItems;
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
        settleEntry(entry, data.split('\0'), usersItems);
    }
    settleUsersItems(std::move(usersItems));
}

void PartialJournal::settleEntry(const QString &entry, const QList<QByteArray> &parts, QList<NotedEntry> &usersItems)
{
    if (parts.size() > ownerFields) {
        // Work in progress of a process that still runs (another login, pelk-bench): its own
        // to finish or settle.
        const Owner owner{parts[2], parts[3].toLongLong(), parts[4].toULongLong()};
        if (owner.isAlive())
            return;
    }
    // A half-written entry names nothing that was made yet. This version never shows one; an
    // older Pelk running beside it wrote under the final name, so one just made may still be
    // in its writer's hands.
    const bool whole = parts.size() >= 3 && !parts[0].isEmpty();
    if (!whole) {
        if (!isYoungerThan(entry, halfWrittenGraceSeconds))
            forget(entry);
        return;
    }
    Noted item{FileNameCodec::decode(parts[0]), FileNameCodec::decode(parts[1]), {}, false};
    if (parts.size() > ownerFields + 2 && parts[ownerFields] == usersOwnMark) {
        item.usersOwn = true;
        item.then = FileNameCodec::decode(parts[ownerFields + 1]);
    }
    // A volume or share that is not mounted at this start may be at the next one.
    if (!folderReachable(item.path) && isYoungerThan(entry, unreachableKeptSeconds))
        return;
    if (item.usersOwn)
        usersItems.append({entry, std::move(item)});
    else if (settleItem(item))
        forget(entry);
}

int PartialJournal::freePlaces(const Noted &item)
{
    if (gone(item.path))
        return 1; // nothing to move: its entry just goes
    int free = 0;
    for (const QString &place : {item.restoreTo, item.then})
        free += !place.isEmpty() && !taken(place) ? 1 : 0;
    return free;
}

void PartialJournal::settleUsersItems(QList<NotedEntry> items)
{
    // One at a time, an item with a single place free first: in a cycle of renames, an item
    // put at its first place regardless could take the one place another has left.
    for (;;) {
        qsizetype chosen = -1;
        int fewest = 3;
        for (qsizetype i = 0; i < items.size() && fewest > 1; ++i) {
            const int free = freePlaces(items.at(i).item);
            if (free > 0 && free < fewest) {
                chosen = i;
                fewest = free;
            }
        }
        // Those with no place free keep their entries, for a later start.
        if (chosen < 0)
            return;
        if (settleItem(items.at(chosen).item))
            forget(items.at(chosen).entry);
        items.removeAt(chosen);
    }
}

} // namespace Pelk
