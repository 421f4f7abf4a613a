#include "FolderSyncPlanner.h"

#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QUtf8StringView>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace Pelk::FolderSyncPlanner {

QString rootPath(const QUrl &root)
{
    return QDir::cleanPath(FileNameCodec::localPath(root));
}

QString joined(const QString &root, const QString &relative)
{
    if (root == QLatin1String("/"))
        return QString(root + relative);
    return QString(root + QLatin1Char('/') + relative);
}

namespace {

using PathSet = std::unordered_set<std::string>;

QString decoded(const std::string &relative)
{
    return FileNameCodec::decode(QByteArrayView(relative.data(), qsizetype(relative.size())));
}

QUrl joinedUrl(const QUrl &root, const std::string &relative)
{
    return FileNameCodec::fileUrl(joined(rootPath(root), decoded(relative)));
}

using Meta = FolderSnapshot::Meta;

// Equal sizes, and times both unknown or at most one second apart (exactly 1.0 s still counts).
bool sameFile(const Meta &a, const Meta &b)
{
    if (a.size != b.size || a.hasTime != b.hasTime)
        return false;
    return !a.hasTime || std::llabs(a.mtimeNs - b.mtimeNs) <= 1000000000LL;
}

bool isAscii(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 bytes compare in code-point order; composed first, so NFD names sort like NFC ones.
// A name that is not UTF-8 sorts by its bytes.
std::string sortKey(const std::string &path)
{
    if (isAscii(path) || !QUtf8StringView(path.data(), qsizetype(path.size())).isValidUtf8())
        return path;
    return QString::fromUtf8(path.data(), qsizetype(path.size())).normalized(QString::NormalizationForm_C).toStdString();
}

QStringList sortedPaths(std::vector<const std::string *> paths)
{
    std::vector<std::pair<std::string, const std::string *>> keyed;
    keyed.reserve(paths.size());
    for (const std::string *path : paths)
        keyed.emplace_back(sortKey(*path), path);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList result;
    result.reserve(qsizetype(keyed.size()));
    for (const auto &entry : keyed)
        result.push_back(decoded(*entry.second));
    return result;
}

// Whether path, or a folder on the way to it, is a key of set.
template<typename Set>
bool onTheWay(const std::string &path, const Set &set, bool includingPath)
{
    if (set.empty())
        return false;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (set.count(path.substr(0, slash)))
            return true;
    }
    return includingPath && set.count(path);
}

// The first entry on the way to path that is a link (or other node) in the snapshot.
std::optional<std::string> nodeOnTheWay(const std::string &path, const FolderSnapshot &snapshot)
{
    if (snapshot.others.empty())
        return std::nullopt;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (snapshot.others.count(folder))
            return folder;
    }
    return std::nullopt;
}

// Paths that are a file on one side and a folder on the other. Copying the file would replace
// the folder with everything in it (hidden files too, which no plan shows), and copying into
// the folder would need the file gone: neither side's version can win, so the path is a
// conflict and nothing at or below it is copied or deleted.
PathSet fileFolderClashes(const FolderSnapshot &l, const FolderSnapshot &r)
{
    PathSet clashes;
    const auto collect = [&](const FolderSnapshot &files, const FolderSnapshot &folders) {
        if (files.files.size() < folders.folders.size()) {
            for (const auto &[path, meta] : files.files) {
                if (folders.folders.count(path))
                    clashes.insert(path);
            }
        } else {
            for (const std::string &folder : folders.folders) {
                if (files.files.count(folder))
                    clashes.insert(folder);
            }
        }
    };
    collect(l, r);
    collect(r, l);
    return clashes;
}

// A file of one side can't go to the other where it would replace a link or other node, pass
// through a file or node on the way, or land where that side could not look.
bool blockedOn(const std::string &path, const FolderSnapshot &target)
{
    return target.isUnderUnreadable(path) || onTheWay(path, target.files, false) || onTheWay(path, target.others, true);
}

// What stands at path on one side as its snapshot saw it: a file, a link or other node, or
// nothing.
SyncItemIdentity seenAt(const FolderSnapshot &side, const std::string &path)
{
    if (const auto file = side.files.find(path); file != side.files.end())
        return file->second.identity;
    if (const auto other = side.others.find(path); other != side.others.end())
        return other->second;
    return {};
}

// Notes what a copy from one side to the other reads and what it would replace.
void noteCopies(QHash<QString, SyncItemIdentity> &fromSeen, QHash<QString, SyncItemIdentity> &toSeen,
                const FolderSnapshot &from, const FolderSnapshot &to, const std::vector<const std::string *> &paths)
{
    for (const std::string *path : paths) {
        const QString key = decoded(*path);
        fromSeen.insert(key, seenAt(from, *path));
        toSeen.insert(key, seenAt(to, *path));
    }
}

void noteDeletions(QHash<QString, SyncItemIdentity> &seen, const FolderSnapshot &side, const std::vector<const std::string *> &paths)
{
    for (const std::string *path : paths)
        seen.insert(decoded(*path), seenAt(side, *path));
}

void addConflicts(SyncPlan &plan, const QUrl &a, const QUrl &b, const PathSet &paths)
{
    for (const std::string &path : paths)
        plan.conflicts.push_back({joinedUrl(a, path), joinedUrl(b, path)});
}

} // namespace

SyncPlan oneWay(const QUrl &left, const QUrl &right, const FolderSnapshot &l, const FolderSnapshot &r)
{
    const PathSet clashes = fileFolderClashes(l, r);
    std::vector<const std::string *> copies;
    std::vector<const std::string *> deletions;
    // A copy must never be written through a link of the right side: the link goes, as the
    // mirror has a folder there.
    PathSet linksInTheWay;
    for (const auto &[path, meta] : l.files) {
        if (onTheWay(path, clashes, true))
            continue;
        const auto other = r.files.find(path);
        if (other == r.files.end() || !sameFile(meta, other->second)) {
            copies.push_back(&path);
            if (auto node = nodeOnTheWay(path, r))
                linksInTheWay.insert(std::move(*node));
        }
    }
    const bool leftHasGaps = !l.unreadableFolders.empty();
    for (const auto &[path, meta] : r.files) {
        if (l.files.count(path))
            continue;
        // A file under a left folder that could not be read may well be there, and one where
        // the left has a link or other node is left alone, as rsync does: keep both.
        if ((leftHasGaps && l.isUnderUnreadable(path)) || onTheWay(path, l.others, true) || onTheWay(path, clashes, true))
            continue;
        deletions.push_back(&path);
    }
    for (const std::string &link : linksInTheWay)
        deletions.push_back(&link);
    SyncPlan plan;
    plan.leftRoot = left;
    plan.rightRoot = right;
    noteCopies(plan.leftSeen, plan.rightSeen, l, r, copies);
    noteDeletions(plan.rightSeen, r, deletions);
    plan.toCopyLeftToRight = sortedPaths(std::move(copies));
    plan.toDeleteRight = sortedPaths(std::move(deletions));
    addConflicts(plan, left, right, clashes);
    return plan;
}

SyncPlan twoWay(const QUrl &a, const QUrl &b, const FolderSnapshot &l, const FolderSnapshot &r)
{
    const PathSet clashes = fileFolderClashes(l, r);
    std::vector<const std::string *> toRight;
    std::vector<const std::string *> toLeft;
    SyncPlan plan;
    addConflicts(plan, a, b, clashes);
    auto conflict = [&](const std::string &path) { plan.conflicts.push_back({joinedUrl(a, path), joinedUrl(b, path)}); };
    for (const auto &[path, meta] : l.files) {
        if (onTheWay(path, clashes, true))
            continue;
        const auto other = r.files.find(path);
        if (other == r.files.end()) {
            if (blockedOn(path, r))
                conflict(path);
            else
                toRight.push_back(&path);
            continue;
        }
        const Meta &theirs = other->second;
        if (sameFile(meta, theirs))
            continue;
        if (meta.hasTime && theirs.hasTime) {
            const qint64 difference = meta.mtimeNs - theirs.mtimeNs;
            if (difference > 1000000000LL)
                toRight.push_back(&path);
            else if (difference < -1000000000LL)
                toLeft.push_back(&path);
            else
                conflict(path);
        } else if (meta.hasTime) {
            toRight.push_back(&path);
        } else if (theirs.hasTime) {
            toLeft.push_back(&path);
        } else {
            conflict(path);
        }
    }
    for (const auto &[path, meta] : r.files) {
        if (l.files.count(path) || onTheWay(path, clashes, true))
            continue;
        if (blockedOn(path, l))
            conflict(path);
        else
            toLeft.push_back(&path);
    }
    plan.leftRoot = a;
    plan.rightRoot = b;
    noteCopies(plan.leftSeen, plan.rightSeen, l, r, toRight);
    noteCopies(plan.rightSeen, plan.leftSeen, r, l, toLeft);
    plan.toCopyLeftToRight = sortedPaths(std::move(toRight));
    plan.toCopyRightToLeft = sortedPaths(std::move(toLeft));
    return plan;
}

} // namespace Pelk::FolderSyncPlanner
