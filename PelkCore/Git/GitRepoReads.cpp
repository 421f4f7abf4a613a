#include "GitRepoReads.h"

#include "GitParsers.h"
#include "WorkTreeFilters.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PathNames.h"

#include <QDir>

#include <algorithm>

namespace Pelk {

namespace {

QString trimmedText(const QByteArray &output)
{
    return QString::fromUtf8(output).trimmed(); // invalid bytes become U+FFFD; the rest stays
}

// A read of the repository: nothing it names runs (GitCall::readOnly).
GitCall readCall(QStringList arguments, const QUrl &in)
{
    GitCall call{std::move(arguments), in};
    call.readOnly = true;
    return call;
}

// Untracked files are listed (a new folder as one entry) whatever status.showUntrackedFiles
// says: a file the user can't see can't be ticked, and one ticked is committed.
QString untrackedFiles()
{
    return QStringLiteral("--untracked-files=normal");
}

// The top-level folder git prints, without the line end; nothing when git printed none.
std::optional<QString> topLevelPath(QByteArray output)
{
    while (output.endsWith('\n') || output.endsWith('\r'))
        output.chop(1);
    if (output.trimmed().isEmpty())
        return std::nullopt;
    return FileNameCodec::decode(output);
}

} // namespace

std::optional<QString> GitRepoReads::branchName(const QString &trimmed)
{
    if (trimmed.isEmpty() || trimmed == QLatin1String("HEAD"))
        return std::nullopt;
    return trimmed;
}

std::optional<QUrl> GitRepoReads::topLevel(const GitRunner &runner, const QUrl &at)
{
    // Finding the top runs nothing the repository names: no guard needs finding for it.
    GitCall top{{QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, at};
    top.readOnly = true;
    top.guard = QMap<QString, QString>();
    std::optional<QString> topPath;
    try {
        topPath = topLevelPath(runner.run(top));
    } catch (const GitError &error) {
        // Outside every work tree there is no repository; a repository that git refuses
        // (another owner's, a broken one) is one, and its refusal is its status.
        if (error.kind() != GitError::Kind::commandFailed || error.exitCode() < 0
            || error.stderrText().contains(QLatin1String("not a git repository")))
            return std::nullopt;
        throw;
    }
    if (!topPath)
        return std::nullopt;
    return FileNameCodec::fileUrl(*topPath);
}

std::optional<RepoInfo> GitRepoReads::repoHead(const GitRunner &runner, const QUrl &at)
{
    // The top, then the branch HEAD names ("HEAD" when detached); nothing the repository
    // names runs for either.
    GitCall head{{QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}, at};
    head.readOnly = true;
    head.guard = QMap<QString, QString>();
    QByteArray output;
    try {
        output = runner.run(head);
    } catch (const GitError &error) {
        // Not in a work tree, or a branch without a commit yet (HEAD names nothing to
        // abbreviate): the top alone tells which, and refuses as discovery does.
        if (error.kind() != GitError::Kind::commandFailed || error.exitCode() < 0)
            throw;
        const std::optional<QUrl> top = topLevel(runner, at);
        if (!top)
            return std::nullopt;
        RepoInfo info;
        info.root = *top;
        return info;
    }
    // The branch's line is the last: a branch name holds no line feed, a folder's name may.
    if (output.endsWith('\n'))
        output.chop(1);
    const qsizetype feed = output.lastIndexOf('\n');
    const std::optional<QString> top = topLevelPath(feed < 0 ? output : output.first(feed));
    if (!top)
        return std::nullopt;
    RepoInfo info;
    info.root = FileNameCodec::fileUrl(*top);
    info.branch = branchName(trimmedText(feed < 0 ? QByteArray() : output.sliced(feed + 1)));
    return info;
}

GitRepoReads::Snapshot GitRepoReads::snapshotAt(const GitRunner &runner, const QUrl &root)
{
    Snapshot snapshot;
    snapshot.info.root = root;
    // Branch, upstream, the counts against it, the stashes and every change in one run.
    GitCall status{{QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("-z"), QStringLiteral("--branch"),
                    QStringLiteral("--show-stash"), QStringLiteral("--ignored=no"), untrackedFiles()},
                   root};
    status.readOnly = true;
    status.outputLimit = GitCall::largeOutputLimit;
    RepoStatus read = GitParsers::parsePorcelainV2Z(runner.run(status), root);
    snapshot.info.branch = read.branch;
    snapshot.info.upstream = read.upstream;
    snapshot.info.aheadCount = read.aheadCount;
    snapshot.info.behindCount = read.behindCount;
    snapshot.info.stashCount = read.stashCount;
    // A filtered file whose bytes differ from the index is not claimed changed: git, running
    // its filter, may find it as it was, and a read runs none.
    WorkTreeFilters::markUnverified(runner, read.entries, root);
    snapshot.info.isDirty = std::any_of(read.entries.cbegin(), read.entries.cend(), [](const GitFileEntry &entry) {
        return entry.indexStatus != GitFileStatus::unmodified || entry.workTreeStatus != GitFileStatus::unmodified;
    });
    snapshot.entries = std::move(read.entries);
    return snapshot;
}

QList<GitFileEntry> GitRepoReads::status(const GitRunner &runner, const QUrl &at, bool renames)
{
    GitCall call{{QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"), QStringLiteral("--ignored=no"),
                  untrackedFiles()},
                 at};
    if (!renames)
        call.arguments << QStringLiteral("--no-renames");
    call.readOnly = true;
    call.outputLimit = GitCall::largeOutputLimit;
    QList<GitFileEntry> entries = GitParsers::parsePorcelainV1Z(runner.run(call), at);
    WorkTreeFilters::markUnverified(runner, entries, at);
    return entries;
}

QList<QByteArray> GitRepoReads::outsideStatusFiles(const GitRunner &runner, const QUrl &root)
{
    const ReadGuards::Sources sources = runner.configSources(root);
    const QByteArray top = FileNameCodec::encode(PathNames::withoutTrailingSlashes(FileNameCodec::localPath(root)));
    QByteArray excludes;
    if (sources.namesExcludesFile) {
        // git expands "~" itself; the value is the last one set.
        GitCall setting{{QStringLiteral("config"), QStringLiteral("-z"), QStringLiteral("--path"), QStringLiteral("--get"),
                         QStringLiteral("core.excludesFile")},
                        root};
        setting.readOnly = true;
        try {
            excludes = runner.run(setting);
        } catch (const GitError &error) {
            // Status 1: set nowhere after all (an entry without a value).
            if (error.kind() != GitError::Kind::commandFailed || error.exitCode() != 1)
                throw;
        }
        if (excludes.endsWith('\0'))
            excludes.chop(1);
    }
    if (excludes.isEmpty()) {
        const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
        excludes = (xdg.isEmpty() ? FileNameCodec::encode(QDir::homePath()) + "/.config" : xdg) + "/git/ignore";
    } else if (!excludes.startsWith('/')) {
        excludes = top + '/' + excludes; // git reads it from the top of the work tree
    }
    const QByteArray below = top + '/';
    QList<QByteArray> files;
    for (const QByteArray &file : sources.files + QList<QByteArray>{excludes}) {
        const bool inside = file == top || file.startsWith(below);
        if (!inside && !files.contains(file))
            files << file;
    }
    return files;
}

void GitRepoReads::checkIndexHoldsOnly(const GitRunner &runner, const QUrl &in, const QStringList &allowed)
{
    // Each path alone (a rename is its two paths), as bytes; no blob needs reading.
    GitCall listing = readCall({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only"), QStringLiteral("-z"),
                                QStringLiteral("--no-renames"), QStringLiteral("--diff-filter=u"), QStringLiteral("--no-ext-diff"),
                                QStringLiteral("--no-textconv"), QStringLiteral("--ignore-submodules=dirty")},
                               in);
    listing.outputLimit = GitCall::largeOutputLimit;
    const QByteArray output = runner.run(listing);
    const QString top = PathNames::withoutTrailingSlashes(FileNameCodec::localPath(in));
    for (const QByteArray &name : output.split('\0')) {
        if (name.isEmpty())
            continue;
        const QString path = top + QLatin1Char('/') + FileNameCodec::decode(name);
        const bool covered = std::any_of(allowed.cbegin(), allowed.cend(), [&path](const QString &entry) {
            return path == entry || path.startsWith(entry + QLatin1Char('/'));
        });
        if (!covered)
            throw GitError::indexChanged(FileNameCodec::display(FileNameCodec::decode(name)));
    }
}

} // namespace Pelk
