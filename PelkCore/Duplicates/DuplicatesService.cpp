#include "DuplicatesService.h"
#include "Platform/PathNames.h"

#include "Sha256.h"

#include "Platform/OpenFolder.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/WorkPool.h"

#include <QFile>
#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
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

    QStringView name() const { return QStringView(path).mid(nameStart); }
};

// Walks the roots without following links and without entering hidden folders. A file met a
// second time under the same resolved path (overlapping roots) is counted once.
class Enumeration
{
public:
    Enumeration(bool trackSeen, const CancellationToken &token) : m_trackSeen(trackSeen), m_token(token) {}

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
        walk(AT_FDCWD, resolved, path, resolvedPath);
    }

    QList<FileRecord> takeRecords() { return std::move(m_records); }

private:
    void walk(int parentFd, const char *name, const QString &path, const QString &resolvedPath);

    bool m_trackSeen;
    const CancellationToken &m_token;
    QSet<QString> m_seen;
    QList<FileRecord> m_records;
};

void Enumeration::walk(int parentFd, const char *name, const QString &path, const QString &resolvedPath)
{
    OpenFolder folder(parentFd, name);
    if (!folder.isOpen())
        return;
    const int fd = folder.fd();
    while (dirent *entry = folder.next()) {
        const char *childName = entry->d_name;
        if (childName[0] == '.')
            continue; // hidden
        m_token.throwIfCancelled();
        unsigned char type = entry->d_type;
        if (type == DT_LNK)
            continue;
        const QString decoded = FileNameCodec::decode(childName);
        if (type == DT_DIR) {
            walk(fd, childName, path + QLatin1Char('/') + decoded, resolvedPath + QLatin1Char('/') + decoded);
            continue;
        }
        if (type != DT_REG && type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(fd, childName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            walk(fd, childName, path + QLatin1Char('/') + decoded, resolvedPath + QLatin1Char('/') + decoded);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        if (m_trackSeen) {
            const QString resolvedChild = resolvedPath + QLatin1Char('/') + decoded;
            if (m_seen.contains(resolvedChild))
                continue;
            m_seen.insert(resolvedChild);
        }
        if (qint64(st.st_size) < DuplicatesService::minimumFileSize)
            continue;
        m_records.push_back(FileRecord{path + QLatin1Char('/') + decoded, qint64(st.st_size), path.size() + 1});
    }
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
    std::atomic_bool cancelled{false};
    const auto digestOf = [&token, &cancelled](const FileRecord *file) -> QString {
        if (cancelled.load(std::memory_order_relaxed) || token.isCancelled()) {
            cancelled = true;
            return {};
        }
        try {
            return DuplicatesService::sha256(file->path);
        } catch (const FileSystemError &) {
            return {}; // unreadable: left out
        }
    };
    // A few files are hashed here; handing them out would cost more than it saves.
    constexpr qsizetype kFanOutThreshold = 64;
    QList<QString> digests;
    if (candidates.size() < kFanOutThreshold) {
        for (const FileRecord *file : std::as_const(candidates))
            digests.push_back(digestOf(file));
    } else {
        digests = QtConcurrent::blockingMapped(WorkPool::cpu(), candidates, digestOf);
    }
    if (cancelled)
        throw CancelledError();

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
