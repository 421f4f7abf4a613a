#include "DuplicatesService.h"
#include "Platform/PathNames.h"

#include "Sha256.h"

#include "Platform/OpenFolder.h"
#include "Platform/OwnTableThreads.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QFile>
#include <QFuture>
#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <numeric>
#include <optional>
#include <type_traits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pelk {

size_t qHash(const DuplicateGroup &group, size_t seed)
{
    return qHashMulti(seed, group.key, group.entries, group.totalRedundantBytes);
}

namespace {

// One file of the walk: its name in its folder's arena, its size, and what the content passes
// learn of it.
struct FileRecord
{
    uint32_t nameAt = 0;
    uint32_t nameLength = 0;
    qint64 size = 0;
    uint32_t order = 0;  // its place in the order of a walk by one thread
    bool member = false; // in the search (a file reached twice is a member once)
    bool headRead = false;
    bool wanted = false; // the pass at hand reads it
    bool digested = false;
    size_t head = 0;     // a plain hash of its first 4 KiB
    Sha256::Digest digest{};
};

// One folder of the walk, with the files it holds, in the order it read them, and its
// subfolders, each with the number of records read before it (those walked by a task of their
// own carry its future).
struct FolderNode
{
    struct Sub
    {
        size_t before;
        std::shared_ptr<FolderNode> node;
        QFuture<void> walked;
    };
    QString path;         // as enumerated, without a trailing slash ("" for the root folder)
    QString resolvedPath; // with links resolved, when roots may overlap
    QByteArray bytes;     // the resolved path's own bytes: the passes open the folder again by it
    std::string names;    // the records' names, raw, each followed by a NUL
    std::vector<FileRecord> records;
    std::vector<Sub> subs;

    const char *cName(const FileRecord &record) const { return names.data() + record.nameAt; }
    QByteArrayView rawName(const FileRecord &record) const { return {cName(record), qsizetype(record.nameLength)}; }
    QString name(const FileRecord &record) const { return FileNameCodec::decode(rawName(record)); }
    QString pathOf(const FileRecord &record) const { return path + QLatin1Char('/') + name(record); }
};

// A file of the search: its folder and its place there.
struct FileRef
{
    FolderNode *folder;
    uint32_t index;

    FileRecord &record() const { return folder->records[index]; }
    QString path() const { return folder->pathOf(record()); }
};

// Walks the roots without following links and without entering hidden folders. A file met a
// second time under the same resolved path (overlapping roots) is counted once. Subfolders are
// walked by several threads while few walks wait; the files come out in the order of a walk
// by one thread.
class Enumeration
{
public:
    Enumeration(bool trackSeen, const CancellationToken &token) : m_trackSeen(trackSeen), m_token(token) {}

    ~Enumeration() { waitForAll(m_roots); }

    void addRoot(const QString &rootPath)
    {
        const QByteArray encoded = FileNameCodec::encode(rootPath);
        char resolved[PATH_MAX];
        if (!::realpath(encoded.constData(), resolved))
            return;
        struct stat st;
        if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        auto root = std::make_shared<FolderNode>();
        root->path = PathNames::withoutTrailingSlashes(rootPath);
        root->resolvedPath = FileNameCodec::decode(resolved);
        root->bytes = resolved;
        if (root->path == QLatin1String("/"))
            root->path.clear();
        if (root->resolvedPath == QLatin1String("/")) {
            root->resolvedPath.clear();
            root->bytes.clear();
        }
        m_roots.push_back(root);
        walk(*root, OpenFolder::openDescriptor(AT_FDCWD, resolved));
    }

    // Every file once, in the order of a walk by one thread, and every folder that holds one.
    std::vector<FileRef> takeFiles(std::vector<FolderNode *> &folders)
    {
        waitForAll(m_roots);
        if (m_cancelled || m_token.isCancelled())
            throw CancelledError();
        std::vector<FileRef> files;
        QSet<QString> seen;
        for (const auto &root : m_roots)
            flatten(*root, files, folders, seen);
        return files;
    }

private:
    // Folder walks handed out and not yet done: as many as the machine has cores. More threads
    // stat no faster from the page cache, and each costs its making and its ending.
    const int m_mostWaiting = std::max(2, QThread::idealThreadCount());

    void walk(FolderNode &node, int descriptor);

    static void waitForAll(const std::vector<std::shared_ptr<FolderNode>> &nodes)
    {
        for (const auto &node : nodes) {
            for (FolderNode::Sub &sub : node->subs) {
                WorkPool::waitFor(sub.walked);
                waitForAll({sub.node});
            }
        }
    }

    void flatten(FolderNode &node, std::vector<FileRef> &files, std::vector<FolderNode *> &folders, QSet<QString> &seen) const
    {
        if (!node.records.empty())
            folders.push_back(&node);
        size_t next = 0;
        const auto take = [&](size_t end) {
            for (; next < end; ++next) {
                if (m_trackSeen) {
                    const QString resolved = node.resolvedPath + QLatin1Char('/') + node.name(node.records[next]);
                    if (seen.contains(resolved))
                        continue;
                    seen.insert(resolved);
                }
                node.records[next].member = true;
                node.records[next].order = uint32_t(files.size());
                files.push_back({&node, uint32_t(next)});
            }
        };
        for (const FolderNode::Sub &sub : node.subs) {
            take(sub.before);
            flatten(*sub.node, files, folders, seen);
        }
        take(node.records.size());
    }

    bool m_trackSeen;
    const CancellationToken &m_token;
    std::atomic_int m_waiting{0};
    std::atomic_bool m_cancelled{false};
    std::vector<std::shared_ptr<FolderNode>> m_roots;
};

void Enumeration::walk(FolderNode &node, int descriptor)
{
    OpenFolder folder(descriptor);
    if (!folder.isOpen())
        return;
    const int fd = folder.fd();
    const auto enter = [&](const char *childName) {
        const int childFd = OpenFolder::openDescriptor(fd, childName);
        if (childFd < 0)
            return;
        auto child = std::make_shared<FolderNode>();
        const QString decoded = FileNameCodec::decode(childName);
        child->path = node.path + QLatin1Char('/') + decoded;
        if (m_trackSeen)
            child->resolvedPath = node.resolvedPath + QLatin1Char('/') + decoded;
        child->bytes = node.bytes + '/' + childName;
        FolderNode *into = child.get();
        QFuture<void> walked;
        if (m_waiting.load() < m_mostWaiting) {
            m_waiting.fetch_add(1);
            walked = WorkPool::run(WorkPool::io(), [this, into, childFd] {
                walk(*into, childFd);
                m_waiting.fetch_sub(1);
            });
        } else {
            walk(*into, childFd);
        }
        node.subs.push_back({node.records.size(), std::move(child), std::move(walked)});
    };
    while (dirent *entry = folder.next()) {
        const char *childName = entry->d_name;
        if (childName[0] == '.')
            continue; // hidden
        if (m_cancelled.load(std::memory_order_relaxed) || m_token.isCancelled()) {
            m_cancelled = true;
            return;
        }
        unsigned char type = entry->d_type;
        if (type == DT_LNK)
            continue;
        if (type == DT_DIR) {
            enter(childName);
            continue;
        }
        if (type != DT_REG && type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(fd, childName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            enter(childName);
            continue;
        }
        if (!S_ISREG(st.st_mode) || qint64(st.st_size) < DuplicatesService::minimumFileSize)
            continue;
        const size_t length = std::strlen(childName);
        FileRecord record;
        record.nameAt = uint32_t(node.names.size());
        record.nameLength = uint32_t(length);
        record.size = qint64(st.st_size);
        node.names.append(childName, length + 1);
        node.records.push_back(std::move(record));
    }
}

// Marks as wanted every file of the search that shares its key (a size, or a size and a
// start) with another one, and no other: one pass over the folders' records with an
// open-addressed table of the keys, each slot holding the first file met with its key.
template<typename Key, typename KeyOf, typename Takes>
void markShared(const std::vector<FolderNode *> &folders, size_t files, const KeyOf &keyOf, const Takes &takes)
{
    struct Slot
    {
        Key key{};
        FileRecord *first = nullptr;
    };
    size_t capacity = 16;
    while (capacity < files * 2)
        capacity <<= 1;
    std::vector<Slot> table(capacity);
    const size_t mask = capacity - 1;
    for (FolderNode *folder : folders) {
        for (FileRecord &record : folder->records) {
            record.wanted = false;
            if (!record.member || !takes(record))
                continue;
            const Key key = keyOf(record);
            using ::qHash; // not the groups' own
            for (size_t at = qHash(key, 0x5eed) & mask;; at = (at + 1) & mask) {
                Slot &slot = table[at];
                if (!slot.first) {
                    slot = {key, &record};
                    break;
                }
                if (slot.key == key) {
                    slot.first->wanted = true;
                    record.wanted = true;
                    break;
                }
            }
        }
    }
}

// Opens a folder of the walk again by its resolved path, through no link (one put in place of
// a folder since the walk is not followed).
UniqueFd reopenFolder(const FolderNode &folder)
{
    const QByteArray path = folder.bytes.isEmpty() ? QByteArrayLiteral("/") : folder.bytes;
    struct open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return UniqueFd(int(fd));
    return UniqueFd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

// A plain hash of a file's first 4 KiB (none when it cannot be read), to tell files of one
// size apart before any is read whole.
std::optional<size_t> startOf(int fd)
{
    char buffer[4096];
    size_t have = 0;
    while (have < sizeof buffer) {
        const ssize_t got = ::read(fd, buffer + have, sizeof buffer - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        have += size_t(got);
    }
    return qHashBits(buffer, have, 0x5eed);
}

// Reads every wanted file, a folder at a time (opened once, its files opened relative to it:
// never through a link, never waiting on a pipe put in a file's place), on threads with
// descriptor tables of their own; stops at the next file once cancelled.
void readWanted(const std::vector<FolderNode *> &folders, const std::function<bool()> &stopped,
                const std::function<void(int fd, FileRecord &record)> &read)
{
    std::vector<FolderNode *> holding;
    for (FolderNode *folder : folders) {
        if (std::any_of(folder->records.begin(), folder->records.end(), [](const FileRecord &record) { return record.wanted; }))
            holding.push_back(folder);
    }
    forEachOnOwnTableThreads(holding.size(), QThread::idealThreadCount(), [&](size_t i) {
        FolderNode &folder = *holding[i];
        if (stopped())
            return;
        const UniqueFd folderFd = reopenFolder(folder);
        if (!folderFd.isValid())
            return;
        for (FileRecord &record : folder.records) {
            if (!record.wanted)
                continue;
            if (stopped())
                return;
            const UniqueFd file(::openat(folderFd.get(), folder.cName(record), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
            if (file.isValid())
                read(file.get(), record);
        }
    });
}

DuplicateGroup makeGroup(QString key, QStringList paths, qint64 size)
{
    std::sort(paths.begin(), paths.end());
    QList<QUrl> entries;
    entries.reserve(paths.size());
    for (const QString &path : std::as_const(paths))
        entries.push_back(FileNameCodec::fileUrl(path));
    const qint64 redundant = qint64(paths.size() - 1) * size;
    return DuplicateGroup{std::move(key), std::move(entries), redundant};
}

void sortGroups(QList<DuplicateGroup> &groups)
{
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup &a, const DuplicateGroup &b) {
        return a.totalRedundantBytes > b.totalRedundantBytes;
    });
}

QList<DuplicateGroup> findByNameAndSize(const std::vector<FileRef> &files)
{
    struct Bucket
    {
        QString key;
        qint64 size;
        QStringList paths;
    };
    QHash<QString, qsizetype> bucketOf;
    QList<Bucket> buckets; // in first-seen order
    for (const FileRef &file : files) {
        const FileRecord &record = file.record();
        const QString key = file.folder->name(record) + QLatin1Char('|') + QString::number(record.size);
        auto it = bucketOf.constFind(key);
        if (it == bucketOf.cend()) {
            bucketOf.insert(key, buckets.size());
            buckets.push_back({key, record.size, {file.path()}});
        } else {
            buckets[*it].paths.push_back(file.path());
        }
    }
    QList<DuplicateGroup> groups;
    for (Bucket &bucket : buckets) {
        if (bucket.paths.size() >= 2)
            groups.push_back(makeGroup(bucket.key, std::move(bucket.paths), bucket.size));
    }
    sortGroups(groups);
    return groups;
}

QList<DuplicateGroup> findByContentHash(const std::vector<FileRef> &files, const std::vector<FolderNode *> &folders,
                                        const CancellationToken &token)
{
    std::atomic_bool cancelled{false};
    const std::function<bool()> stopped = [&token, &cancelled] {
        if (cancelled.load(std::memory_order_relaxed) || token.isCancelled()) {
            cancelled = true;
            return true;
        }
        return false;
    };
    // Only files that share their size are opened. Files of one size that differ mostly differ
    // at their start: each is first told by a plain hash of its first 4 KiB, and only files
    // whose size and start match another's are read whole for their digest.
    markShared<qint64>(folders, files.size(), [](const FileRecord &record) { return record.size; },
                       [](const FileRecord &) { return true; });
    readWanted(folders, stopped, [](int fd, FileRecord &record) {
        const std::optional<size_t> head = startOf(fd);
        record.headRead = head.has_value();
        record.head = head.value_or(0);
    });
    if (cancelled)
        throw CancelledError();

    markShared<std::pair<qint64, size_t>>(folders, files.size(), [](const FileRecord &record) { return std::pair(record.size, record.head); },
                                          [](const FileRecord &record) { return record.headRead; });
    readWanted(folders, stopped, [](int fd, FileRecord &record) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        Sha256 hash;
        if (hash.addAll(fd)) {
            record.digest = hash.finish();
            record.digested = true;
        }
    });
    if (cancelled)
        throw CancelledError();

    // Files of one size and digest, by size, then digest, then the order of the walk.
    struct Digested
    {
        qint64 size;
        Sha256::Digest digest;
        uint32_t order;
        const FolderNode *folder;
        const FileRecord *record;
    };
    std::vector<Digested> digested;
    for (const FolderNode *folder : folders) {
        for (const FileRecord &record : folder->records) {
            if (record.digested && record.member)
                digested.push_back({record.size, record.digest, record.order, folder, &record});
        }
    }
    std::sort(digested.begin(), digested.end(), [](const Digested &a, const Digested &b) {
        return std::tie(a.size, a.digest, a.order) < std::tie(b.size, b.digest, b.order);
    });
    std::vector<std::pair<size_t, size_t>> runs; // of two or more files
    for (size_t from = 0; from < digested.size();) {
        size_t to = from + 1;
        while (to < digested.size() && digested[to].size == digested[from].size && digested[to].digest == digested[from].digest)
            ++to;
        if (to - from >= 2)
            runs.emplace_back(from, to);
        from = to;
    }
    // Their paths and URLs are made on several threads: a large tree has thousands.
    QList<DuplicateGroup> groups(qsizetype(runs.size()));
    const auto makeRun = [&](size_t i) {
        const auto [from, to] = runs[i];
        QStringList paths;
        for (size_t k = from; k < to; ++k)
            paths.push_back(digested[k].folder->pathOf(*digested[k].record));
        groups[qsizetype(i)] = makeGroup(Sha256::hex(digested[from].digest), std::move(paths), digested[from].size);
    };
    std::vector<size_t> indices(runs.size());
    std::iota(indices.begin(), indices.end(), size_t(0));
    WorkPool::handOverEach(indices);
    QtConcurrent::blockingMap(WorkPool::cpu(), indices, WorkPool::eachTakenOver<size_t>(makeRun));
    WorkPool::takeOverEach(indices);
    sortGroups(groups);
    return groups;
}

} // namespace

DuplicatesService::DuplicatesService() : m_queue(QStringLiteral("pelk.duplicates")) {}

QFuture<QList<DuplicateGroup>> DuplicatesService::find(QList<QUrl> roots, Strategy strategy, CancellationToken token)
{
    return m_queue.run([roots = std::move(roots), strategy, token = std::move(token)] {
        return findSync(roots, strategy, token);
    });
}

QList<DuplicateGroup> DuplicatesService::findSync(const QList<QUrl> &roots, Strategy strategy,
                                                  const CancellationToken &token)
{
    Enumeration enumeration(roots.size() > 1, token);
    for (const QUrl &root : roots)
        enumeration.addRoot(FileOps::localPath(root));
    std::vector<FolderNode *> folders;
    const std::vector<FileRef> files = enumeration.takeFiles(folders);
    return strategy == Strategy::NameAndSize ? findByNameAndSize(files) : findByContentHash(files, folders, token);
}

QString DuplicatesService::sha256(const QString &path)
{
    return Sha256::ofFile(path);
}

} // namespace Pelk
