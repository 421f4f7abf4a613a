/*
 * Finds the git repositories below a set of root folders, and merges such finds with the manual
 * and hidden lists into the list to show. walk takes the roots in order and hands each to
 * walkRoot, which descends with a stack of its own and records both the repositories and the
 * folders it tested without finding one. The set of URLs already found is shared between the
 * roots, so overlapping roots report a repository once. Paths stay bytes for the system calls and
 * are decoded for name checks and results.
 */
#include "RepoScanner.h"

#include "RepoFolderURL.h"

#include "Platform/FileNameCodec.h"
#include "Platform/OpenFolder.h"
#include "Platform/Paths.h"

#include <algorithm>

#include <sys/stat.h>

namespace Pelk {

const QSet<QString> &RepoDiscoveryConfig::defaultSkipNames()
{
    // Names are matched whole and by case: "Library" is skipped, "library" is entered.
    static const QSet<QString> names = {
        QStringLiteral("node_modules"), QStringLiteral("Library"), QStringLiteral(".Trash"), QStringLiteral("Pods"),
        QStringLiteral("build"), QStringLiteral(".build"), QStringLiteral("DerivedData"), QStringLiteral(".cache"),
        QStringLiteral("venv"), QStringLiteral(".venv"), QStringLiteral("target"), QStringLiteral("Music"),
        QStringLiteral("Movies"), QStringLiteral("Pictures"), QStringLiteral("Photos"), QStringLiteral("Public"),
    };
    return names;
}

namespace RepoScanner {

namespace {

// A folder waiting to be examined: its path in the file system's bytes, and its distance from the
// root, which is level 0.
struct Pending
{
    QByteArray path;
    int level;
};

QByteArray childPath(const QByteArray &parent, const QByteArray &name)
{
    QByteArray path = parent;
    // Only a parent such as "/" brings its own slash; "/" and "home" give "/home", not "//home".
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

// A ".git" folder or file directly inside; a link to one counts when its target exists.
bool holdsGit(const QByteArray &folder)
{
    struct stat st;
    const QByteArray git = childPath(folder, QByteArrayLiteral(".git"));
    // A regular file counts too, because linked worktrees and submodules have a ".git" file in
    // place of a folder.
    return ::stat(git.constData(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
}

bool enters(QByteArrayView name, const QSet<QString> &skipNames)
{
    return !name.startsWith('.') && !skipNames.contains(FileNameCodec::decode(name));
}

// The subfolders to enter, in name order: not hidden, not skipped, no links.
QList<QByteArray> enterableChildren(const Pending &folder, const QSet<QString> &skipNames)
{
    // A root may itself be a link and is followed. Below it, O_NOFOLLOW makes the open fail if the
    // folder has been replaced by a link since its parent was listed.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.level == 0 ? 0 : O_NOFOLLOW);
    OpenFolder dir(::open(folder.path.constData(), flags));
    QList<QByteArray> names;
    // A folder that can't be opened counts as having no subfolders, and the walk goes on.
    if (!dir.isOpen())
        return names;
    while (const dirent *entry = dir.next()) {
        const QByteArray name(entry->d_name);
        if (!enters(name, skipNames))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems don't report the entry's type, so it is asked for here, again without
        // following links; a link to a folder is left out either way.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder = ::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder)
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The folders programs keep their state in (Paths::stateFolders) hold no repository of the
// user's, and the runtime folder's mounts may be remote: never walked, never watched.
QSet<QByteArray> stateFolderPaths()
{
    QSet<QByteArray> paths;
    for (const QString &folder : Paths::stateFolders())
        paths.insert(FileNameCodec::encode(folder));
    return paths;
}

// Examines one root depth first and adds to result. The caller must have appended this root's list
// to testedFolders, since the last one is filled here.
void walkRoot(const QUrl &root, const RepoDiscoveryConfig &config, const CancellationToken &cancel, QSet<QUrl> &seen,
              const QSet<QByteArray> &passedBy, RepoWalk &result)
{
    const QString rootPath = RepoFolderURL::pathOf(root);
    if (rootPath.isEmpty())
        return;
    QList<Pending> stack{{FileNameCodec::encode(rootPath), 0}};
    QList<Pending> tested;
    while (!stack.isEmpty()) {
        if (cancel.isCancelled())
            break;
        // Taking from the end makes the walk depth first and reverses the name order among
        // siblings: of a, b and c, c is examined first.
        const Pending folder = stack.takeLast();
        // The level test stops the root itself when maxDepth is negative; deeper folders are held
        // back further down. A state folder is passed by only below a root, so one configured as a
        // root is walked.
        if (folder.level > config.maxDepth || (folder.level > 0 && passedBy.contains(folder.path)))
            continue;
        if (holdsGit(folder.path)) {
            const QUrl url = RepoFolderURL::fromPath(FileNameCodec::decode(folder.path));
            if (!seen.contains(url)) {
                seen.insert(url);
                result.found.append(url);
            }
            // The walk does not look inside a repository, so one nested in it is found only
            // through another root. The folder is not counted as tested either.
            continue;
        }
        tested.append(folder);
        // Subfolders of the deepest level would be dropped unexamined: no need to list it.
        if (folder.level == config.maxDepth)
            continue;
        const QList<QByteArray> names = enterableChildren(folder, config.skipNames);
        for (const QByteArray &name : names)
            stack.append({childPath(folder.path, name), folder.level + 1});
    }
    // Parents come before their subfolders in the reported list, whatever order the stack gave. A
    // cancelled walk gets here too and reports what it had tested.
    std::stable_sort(tested.begin(), tested.end(), [](const Pending &a, const Pending &b) { return a.level < b.level; });
    QStringList &folders = result.testedFolders.last();
    for (const Pending &folder : std::as_const(tested))
        folders.append(FileNameCodec::decode(folder.path));
}

} // namespace

RepoWalk walk(const RepoDiscoveryConfig &config, const CancellationToken &cancel)
{
    RepoWalk result;
    QSet<QUrl> seen;
    const QSet<QByteArray> passedBy = stateFolderPaths();
    for (const QUrl &root : config.roots) {
        // Added before the walk, even for a root that turns out unusable, so that index i here
        // belongs to root i. After a cancel the list may be shorter than the roots.
        result.testedFolders.append(QStringList());
        walkRoot(root, config, cancel, seen, passedBy, result);
        if (cancel.isCancelled())
            break;
    }
    return result;
}

QList<QUrl> findGitRoots(const RepoDiscoveryConfig &config, const CancellationToken &cancel)
{
    return walk(config, cancel).found;
}

bool concernsWalk(QByteArrayView name, bool isFolder, const QSet<QString> &skipNames)
{
    // ".git" is tested first because enters refuses names with a leading dot, and as a file or a
    // folder because holdsGit accepts both.
    return name == ".git" || (isFolder && enters(name, skipNames));
}

} // namespace RepoScanner

namespace RepoMerge {

QList<QUrl> displayList(const QList<QUrl> &discovered, const QList<QUrl> &manual, const QList<QUrl> &hidden)
{
    // The list keeps the manual order for the end of the result; the set answers the lookups.
    QList<QUrl> manualFolders;
    QSet<QUrl> manualSet;
    for (const QUrl &url : manual) {
        manualFolders.append(RepoFolderURL::of(url));
        manualSet.insert(manualFolders.last());
    }
    QSet<QUrl> hiddenSet;
    for (const QUrl &url : hidden)
        hiddenSet.insert(RepoFolderURL::of(url));

    QList<QUrl> result;
    QSet<QUrl> listed;
    for (const QUrl &url : discovered) {
        const QUrl folder = RepoFolderURL::of(url);
        // A manual entry outweighs a hidden one: with A and B discovered, both hidden and B
        // manual, only B is listed, at its discovered place.
        if (listed.contains(folder) || (hiddenSet.contains(folder) && !manualSet.contains(folder)))
            continue;
        result.append(folder);
        listed.insert(folder);
    }
    // Manual folders that were not discovered follow in their own order, and repeats among them
    // are dropped.
    for (const QUrl &folder : std::as_const(manualFolders)) {
        if (!listed.contains(folder)) {
            result.append(folder);
            listed.insert(folder);
        }
    }
    return result;
}

} // namespace RepoMerge

} // namespace Pelk
