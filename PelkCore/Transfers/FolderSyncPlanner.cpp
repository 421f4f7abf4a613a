#include "FolderSyncPlanner.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace Pelk::FolderSyncPlanner {

QString rootPath(const QUrl &root)
{
    return QDir::cleanPath(root.toLocalFile());
}

QString joined(const QString &root, const QString &relative)
{
    if (root == QLatin1String("/"))
        return QString(root + relative);
    return QString(root + QLatin1Char('/') + relative);
}

namespace {

QUrl joinedUrl(const QUrl &root, const std::string &relative)
{
    return QUrl::fromLocalFile(joined(rootPath(root), QString::fromUtf8(relative.data(), qsizetype(relative.size()))));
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
std::string sortKey(const std::string &path)
{
    if (isAscii(path))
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
        result.push_back(QString::fromUtf8(entry.second->data(), qsizetype(entry.second->size())));
    return result;
}

std::unordered_set<std::string> foldersOf(const FolderSnapshot &snapshot)
{
    std::unordered_set<std::string> folders;
    for (const auto &[path, meta] : snapshot.files) {
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
    }
    return folders;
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

// A file of one side can't go to the other where it would replace a folder, a link or other
// node, pass through a file or node on the way, or land where that side could not look.
bool blockedOn(const std::string &path, const FolderSnapshot &target, const std::unordered_set<std::string> &targetFolders)
{
    return targetFolders.count(path) || target.isUnderUnreadable(path) || onTheWay(path, target.files, false)
        || onTheWay(path, target.others, true);
}

} // namespace

SyncPlan oneWay(const QUrl &left, const QUrl &right, const FolderSnapshot &l, const FolderSnapshot &r)
{
    std::vector<const std::string *> copies;
    std::vector<const std::string *> deletions;
    // A copy must never be written through a link of the right side: the link goes, as the
    // mirror has a folder there.
    std::unordered_set<std::string> linksInTheWay;
    for (const auto &[path, meta] : l.files) {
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
        if ((leftHasGaps && l.isUnderUnreadable(path)) || onTheWay(path, l.others, true))
            continue;
        deletions.push_back(&path);
    }
    for (const std::string &link : linksInTheWay)
        deletions.push_back(&link);
    SyncPlan plan;
    plan.leftRoot = left;
    plan.rightRoot = right;
    plan.toCopyLeftToRight = sortedPaths(std::move(copies));
    plan.toDeleteRight = sortedPaths(std::move(deletions));
    return plan;
}

SyncPlan twoWay(const QUrl &a, const QUrl &b, const FolderSnapshot &l, const FolderSnapshot &r)
{
    // A file copied onto a path that is a folder on the other side would replace the folder
    // and all in it; such a pair is a conflict instead, as is one the other side could not read.
    const auto leftFolders = foldersOf(l);
    const auto rightFolders = foldersOf(r);
    std::vector<const std::string *> toRight;
    std::vector<const std::string *> toLeft;
    SyncPlan plan;
    auto conflict = [&](const std::string &path) { plan.conflicts.push_back({joinedUrl(a, path), joinedUrl(b, path)}); };
    for (const auto &[path, meta] : l.files) {
        const auto other = r.files.find(path);
        if (other == r.files.end()) {
            if (blockedOn(path, r, rightFolders))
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
        if (l.files.count(path))
            continue;
        if (blockedOn(path, l, leftFolders))
            conflict(path);
        else
            toLeft.push_back(&path);
    }
    plan.leftRoot = a;
    plan.rightRoot = b;
    plan.toCopyLeftToRight = sortedPaths(std::move(toRight));
    plan.toCopyRightToLeft = sortedPaths(std::move(toLeft));
    return plan;
}


} // namespace Pelk::FolderSyncPlanner
