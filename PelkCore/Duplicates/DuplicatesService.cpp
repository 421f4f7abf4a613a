#include "DuplicatesService.h"
#include "Platform/PathNames.h"

#include "Sha256.h"

#include "Platform/OpenFolder.h"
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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <type_traits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

size_t qHash(const DuplicateGroup &group, size_t seed)
{
    return qHashMulti(seed, group.key, group.entries, group.totalRedundantBytes);
}

namespace {

struct FileRecord
{
    QString path; // as enumerated, links not resolved
    qint64 size = 0;
    qsizetype nameStart = 0; // the name is the end of the path from here
    QString resolved; // the path with links resolved, when roots may overlap

    QStringView name() const { return QStringView(path).mid(nameStart); }
};

// What one folder of the walk gave, in the order it read it: its files (with those of the
// subfolders walked right there), and the subfolders walked by a task of their own, each with
// the number of records read before it.
struct FolderNode
{
    struct Later
    {
        size_t before;
        std::shared_ptr<FolderNode> node;
        QFuture<void> walked;
    };
    std::vector<FileRecord> records;
    std::vector<Later> later;
};

// Walks the roots without following links and without entering hidden folders. A file met a
// second time under the same resolved path (overlapping roots) is counted once. Subfolders are
// walked by several threads while few walks wait; the records come out in the order of a walk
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
        QString path = PathNames::withoutTrailingSlashes(rootPath);
        QString resolvedPath = FileNameCodec::decode(resolved);
        if (path == QLatin1String("/"))
            path.clear();
        if (resolvedPath == QLatin1String("/"))
            resolvedPath.clear();
        auto root = std::make_shared<FolderNode>();
        m_roots.push_back(root);
        walk(*root, OpenFolder::openDescriptor(AT_FDCWD, resolved), path, resolvedPath);
    }

    QList<FileRecord> takeRecords()
    {
        waitForAll(m_roots);
        if (m_cancelled || m_token.isCancelled())
            throw CancelledError();
        QList<FileRecord> records;
        QSet<QString> seen;
        for (const auto &root : m_roots)
            flatten(*root, records, seen);
        return records;
    }

private:
    static constexpr int kMostWaiting = 64; // folder walks handed out and not yet done

    void walk(FolderNode &node, int descriptor, const QString &path, const QString &resolvedPath);

    void walkLater(FolderNode &node, int descriptor, const QString &path, const QString &resolvedPath)
    {
        auto child = std::make_shared<FolderNode>();
        FolderNode *into = child.get();
        m_waiting.fetch_add(1);
        QFuture<void> walked = WorkPool::run(WorkPool::io(), [this, into, descriptor, path, resolvedPath] {
            walk(*into, descriptor, path, resolvedPath);
            m_waiting.fetch_sub(1);
        });
        node.later.push_back({node.records.size(), std::move(child), std::move(walked)});
    }

    static void waitForAll(const std::vector<std::shared_ptr<FolderNode>> &nodes)
    {
        for (const auto &node : nodes) {
            for (FolderNode::Later &later : node->later) {
                later.walked.waitForFinished();
                waitForAll({later.node});
            }
        }
    }

    void flatten(const FolderNode &node, QList<FileRecord> &records, QSet<QString> &seen) const
    {
        size_t next = 0;
        const auto take = [&](size_t end) {
            for (; next < end; ++next) {
                const FileRecord &record = node.records[next];
                if (m_trackSeen) {
                    if (seen.contains(record.resolved))
                        continue;
                    seen.insert(record.resolved);
                }
                records.push_back(record);
            }
        };
        for (const FolderNode::Later &later : node.later) {
            take(later.before);
            flatten(*later.node, records, seen);
        }
        take(node.records.size());
    }

    bool m_trackSeen;
    const CancellationToken &m_token;
    std::atomic_int m_waiting{0};
    std::atomic_bool m_cancelled{false};
    std::vector<std::shared_ptr<FolderNode>> m_roots;
};

void Enumeration::walk(FolderNode &node, int descriptor, const QString &path, const QString &resolvedPath)
{
    OpenFolder folder(descriptor);
    if (!folder.isOpen())
        return;
    const int fd = folder.fd();
    const auto enter = [&](const char *childName, const QString &decoded) {
        const QString childPath = path + QLatin1Char('/') + decoded;
        const QString childResolved = resolvedPath + QLatin1Char('/') + decoded;
        const int childFd = OpenFolder::openDescriptor(fd, childName);
        if (childFd < 0)
            return;
        if (m_waiting.load() < kMostWaiting)
            walkLater(node, childFd, childPath, childResolved);
        else
            walk(node, childFd, childPath, childResolved);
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
        const QString decoded = FileNameCodec::decode(childName);
        if (type == DT_DIR) {
            enter(childName, decoded);
            continue;
        }
        if (type != DT_REG && type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(fd, childName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            enter(childName, decoded);
            continue;
        }
        if (!S_ISREG(st.st_mode) || qint64(st.st_size) < DuplicatesService::minimumFileSize)
            continue;
        FileRecord record{path + QLatin1Char('/') + decoded, qint64(st.st_size), path.size() + 1, {}};
        if (m_trackSeen)
            record.resolved = resolvedPath + QLatin1Char('/') + decoded;
        node.records.push_back(std::move(record));
    }
}

// A plain hash of a file's first 4 KiB (none when it cannot be read), to tell files of one
// size apart before any is read whole.
std::optional<size_t> startOf(const QString &path)
{
    const UniqueFd file(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isValid())
        return std::nullopt;
    char buffer[4096];
    size_t have = 0;
    while (have < sizeof buffer) {
        const ssize_t got = ::read(file.get(), buffer + have, sizeof buffer - have);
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

QList<DuplicateGroup> findByNameAndSize(const QList<FileRecord> &files)
{
    QHash<QString, qsizetype> bucketOf;
    QList<QPair<QString, QList<const FileRecord *>>> buckets; // in first-seen order
    for (const FileRecord &file : files) {
        const QString key = file.name() + QLatin1Char('|') + QString::number(file.size);
        auto it = bucketOf.constFind(key);
        if (it == bucketOf.cend()) {
            bucketOf.insert(key, buckets.size());
            buckets.push_back({key, {&file}});
        } else {
            buckets[*it].second.push_back(&file);
        }
    }
    QList<DuplicateGroup> groups;
    for (auto &[key, members] : buckets) {
        if (members.size() < 2)
            continue;
        QStringList paths;
        for (const FileRecord *member : std::as_const(members))
            paths.push_back(member->path);
        groups.push_back(makeGroup(key, std::move(paths), members.first()->size));
    }
    sortGroups(groups);
    return groups;
}

QList<DuplicateGroup> findByContentHash(const QList<FileRecord> &files, const CancellationToken &token)
{
    QHash<qint64, QList<const FileRecord *>> bySize;
    QList<qint64> sizeOrder;
    for (const FileRecord &file : files) {
        auto &bucket = bySize[file.size];
        if (bucket.isEmpty())
            sizeOrder.push_back(file.size);
        bucket.push_back(&file);
    }
    // Only files that share their size are opened. Hashing fans out over the CPU pool; each
    // file checks the token before it is opened.
    QList<const FileRecord *> candidates;
    for (qint64 size : std::as_const(sizeOrder)) {
        const auto &bucket = bySize[size];
        if (bucket.size() >= 2)
            candidates.append(bucket);
    }
    // Files of one size that differ mostly differ at their start: each is first told by a
    // plain hash of its first 4 KiB, and only files whose size and start match another's get
    // their digest.
    std::atomic_bool cancelled{false};
    const auto stopped = [&token, &cancelled] {
        if (cancelled.load(std::memory_order_relaxed) || token.isCancelled()) {
            cancelled = true;
            return true;
        }
        return false;
    };
    // A few files are read here; handing them out would cost more than it saves.
    constexpr qsizetype kFanOutThreshold = 64;
    const auto forEach = [&](const QList<const FileRecord *> &which, const auto &one) {
        using Result = std::invoke_result_t<decltype(one), const FileRecord *>;
        QList<Result> got;
        if (which.size() < kFanOutThreshold) {
            for (const FileRecord *file : which)
                got.push_back(one(file));
        } else {
            got = QtConcurrent::blockingMapped(WorkPool::cpu(), which, one);
        }
        if (cancelled)
            throw CancelledError();
        return got;
    };
    const QList<std::optional<size_t>> starts = forEach(candidates, [&stopped](const FileRecord *file) -> std::optional<size_t> {
        return stopped() ? std::nullopt : startOf(file->path);
    });
    QHash<std::pair<qint64, size_t>, int> sameStart;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (starts[i])
            ++sameStart[{candidates[i]->size, *starts[i]}];
    }
    QList<const FileRecord *> whole;
    QList<qsizetype> wholeAt;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (starts[i] && sameStart.value({candidates[i]->size, *starts[i]}) >= 2) {
            whole.push_back(candidates[i]);
            wholeAt.push_back(i);
        }
    }
    QList<QString> digests(candidates.size()); // empty: unreadable, or no copy of anything
    const QList<QString> wholeDigests = forEach(whole, [&stopped](const FileRecord *file) -> QString {
        if (stopped())
            return {};
        try {
            return DuplicatesService::sha256(file->path);
        } catch (const FileSystemError &) {
            return {}; // unreadable: left out
        }
    });
    for (qsizetype k = 0; k < whole.size(); ++k)
        digests[wholeAt[k]] = wholeDigests[k];

    QList<DuplicateGroup> groups;
    qsizetype next = 0;
    for (qint64 size : std::as_const(sizeOrder)) {
        const auto &bucket = bySize[size];
        if (bucket.size() < 2)
            continue;
        QHash<QString, QStringList> byDigest;
        QStringList digestOrder;
        for (const FileRecord *file : bucket) {
            const QString &digest = digests[next++];
            if (digest.isEmpty())
                continue;
            QStringList &paths = byDigest[digest];
            if (paths.isEmpty())
                digestOrder.push_back(digest);
            paths.push_back(file->path);
        }
        for (const QString &digest : std::as_const(digestOrder)) {
            QStringList &paths = byDigest[digest];
            if (paths.size() >= 2)
                groups.push_back(makeGroup(digest, std::move(paths), size));
        }
    }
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
    const QList<FileRecord> files = enumeration.takeRecords();
    return strategy == Strategy::NameAndSize ? findByNameAndSize(files) : findByContentHash(files, token);
}

QString DuplicatesService::sha256(const QString &path)
{
    return Sha256::ofFile(path);
}

} // namespace Pelk
