#pragma once

#include "BlameLine.h"
#include "DiffReads.h"
#include "GitCommit.h"
#include "GitError.h"
#include "GitFileEntry.h"
#include "GitRunner.h"
#include "GitStashEntry.h"
#include "IndexWriteQueues.h"
#include "RepoInfo.h"
#include "WorkTreeFilters.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace Pelk {

class HunkRemoval;

struct ProcessRequest;

// The one entry point to the system git. Every operation runs git as a child process on
// WorkPool::io() and gives a QFuture that callers co_await; failures arrive as GitError.
//
// The service is an actor whose state is fixed at creation (program, environment, time
// limit): reads run each on its own worker and overlap (a status poll during a push). Calls
// that write a work tree's index (stage, unstage, discard, apply, commit, amend, stash, switch,
// pull) queue on that work tree's strand (IndexWriteQueues, keyed by the folder given, which
// callers pass as the repository root) and run one after another in the order they were made,
// so that quick clicks never meet git's index lock. A caller that needs the outcome of one
// before making the next (stage, then commit) still awaits it.
class GitService
{
public:
    using GitStashEntry = Pelk::GitStashEntry;
    static constexpr std::chrono::milliseconds defaultTimeLimit{30000};

    // executable: "git" (looked up on PATH at each call), an absolute path to git, or
    // /usr/bin/env (then "git" leads the arguments). environment: the child's complete
    // environment; absent, it inherits the application's.
    explicit GitService(QString executable = QStringLiteral("git"),
                        std::optional<QMap<QString, QString>> environment = std::nullopt,
                        std::chrono::milliseconds timeLimit = defaultTimeLimit);

    static GitService &shared();

    const QString &executable() const { return m_runner.executable(); }
    std::chrono::milliseconds timeLimit() const { return m_runner.timeLimit(); }
    // The argument vector the service would give git for the call (its protective options
    // around the call's own), for the few callers that run git through their own runner.
    QStringList argumentVector(const GitCall &call) const { return m_runner.argumentVector(call); }
    // The whole request the service would run for the call (its argument vector and its
    // environment, a read's guard included). Blocks while a read's guard is found: not on
    // the main thread. Throws GitError as the call itself would before git starts.
    ProcessRequest requestFor(const GitCall &call) const;

    // The repository around a folder, or none when the folder is in no work tree. Fails when
    // git refuses the repository (another owner's, a broken one) or can't read its status.
    QFuture<std::optional<RepoInfo>> discoverRepo(const QUrl &at);
    // The repository around a folder with every change in it, from one status run (and one
    // run to find the top): what a status poll and discovery need. None when the folder is in
    // no work tree; fails when git refuses the repository or can't read its status.
    struct RepoSnapshot
    {
        RepoInfo info;
        QList<GitFileEntry> entries;
    };
    QFuture<std::optional<RepoSnapshot>> snapshot(const QUrl &at);
    // The top of the work tree around a folder (one rev-parse): none when the folder is in no
    // work tree; fails when git refuses the repository.
    QFuture<std::optional<QUrl>> topLevel(const QUrl &at);
    // The repository around a folder named by its top and branch alone, from one rev-parse
    // (no status: its counts and changes are left unknown); what a view that names the
    // repository beside a listing of its own needs.
    QFuture<std::optional<RepoInfo>> repoHead(const QUrl &at);
    QFuture<QList<GitFileEntry>> status(const QUrl &at);
    // The same with each path on its own: a rename or copy lists its old path removed and its
    // new one added, as the index holds them (what a list of entries to commit needs).
    QFuture<QList<GitFileEntry>> statusByPath(const QUrl &at);

    QFuture<void> stage(const QList<QUrl> &files, const QUrl &in);
    QFuture<void> unstage(const QList<QUrl> &files, const QUrl &in);
    QFuture<void> discard(const QList<QUrl> &files, const QUrl &in);
    // Applies a patch given as git printed it (bytes, in whatever encoding the files use),
    // written to git's standard input: "apply [--cached] [--reverse] --whitespace=MODE -", the
    // mode being what apply.whitespace says (git's interactive staging applies its hunks
    // under that setting, so a hunk staged here gets the same bytes). Where that setting
    // refuses a change with whitespace errors the call fails with whitespaceRefused and
    // nothing changes. The patch is one made from this service's diffs: staging and applying
    // to the work tree take a hunk of the work tree's diff, which compares a file as it lies;
    // where git reads the file through a filter of the repository's that makes other bytes of
    // it, the call fails with filteredFile and nothing changes.
    QFuture<void> applyPatch(const QByteArray &patch, bool cached, bool reverse, const QUrl &in);
    // The same, giving what git printed beside a success (its warnings: empty when it applied
    // the patch as it was, with nothing to say about it).
    QFuture<QByteArray> applyPatchWarnings(const QByteArray &patch, bool cached, bool reverse, const QUrl &in);
    // The blob id of a file's index entry (`path` relative to the repository's top, as git's
    // bytes), as a diff abbreviates it.
    QFuture<QByteArray> abbreviatedBlob(const QByteArray &path, const QUrl &in);
    // The index's blob id once `removal`'s hunk is staged or unstaged, as a diff abbreviates
    // it, asked while git applies: the blob before is read and the hunk applied to it here.
    // The length stays git's: the apply writes a loose object, and git picks the length from
    // its count of packed ones. None when the blob before can't be read so (another kind, too
    // large: past 64 MiB git is asked once it has applied) or the hunk's lines are not where
    // they were.
    QFuture<std::optional<QByteArray>> abbreviatedBlobAfter(const HunkRemoval &removal, const QUrl &in);
    // The work tree's blob id once `removal`'s hunk is discarded, as a diff of the work tree
    // abbreviates it (empty when the hunk was its file's last), asked after git applied the
    // discard. None when the file is not what discarding that hunk alone makes of it, as a
    // diff reads it: git converts its bytes when reading them (line endings, an encoding),
    // it rewrote other lines (every line ending, under core.autocrlf), or it changed since.
    QFuture<std::optional<QByteArray>> abbreviatedBlobAfterDiscard(const HunkRemoval &removal, const QUrl &in);
    // Whether git finds a diff's function headings for the file by its default rule: no
    // "diff" attribute names a driver and no diff.default settings are made.
    QFuture<bool> usesDefaultHeadings(const QByteArray &path, const QUrl &in);
    // Those of these files (paths from the top, as git's bytes) that git reads through a
    // filter driver of the repository's (WorkTreeFilters): no process where the configuration
    // names no such driver, else one check-attr; no program of the repository's runs.
    QFuture<QList<WorkTreeFilters::Filtered>> workTreeFilters(const QList<QByteArray> &paths, const QUrl &in);
    // Puts a submodule back at the commit the index records for it, as git's
    // "submodule update --checkout" does: git refuses when changes inside the submodule
    // would be overwritten, and then nothing changes.
    QFuture<void> discardSubmodule(const QUrl &submodule, const QUrl &in);

    // The hash of the new commit. With `shown`, the commit is made only when every path the
    // index changes against HEAD is one of these entries or lies in a folder among them,
    // checked on the work tree's strand right before git commits; otherwise nothing is
    // committed and the call fails with indexChanged.
    QFuture<QString> commit(const QString &message, const std::optional<QString> &body, bool signOff, const QUrl &in,
                            const std::optional<QList<QUrl>> &shown = std::nullopt);
    QFuture<void> amendLast(const std::optional<QString> &message, const QUrl &in);

    QFuture<std::optional<QString>> currentBranch(const QUrl &in);
    QFuture<QStringList> branches(const QUrl &in);
    QFuture<void> switchBranch(const QString &name, const QUrl &in);
    QFuture<void> createBranch(const QString &name, const std::optional<QString> &from, const QUrl &in);

    QFuture<void> pull(const QUrl &in);
    QFuture<void> push(const QUrl &in);
    QFuture<void> fetch(const QUrl &in);

    QFuture<QList<GitStashEntry>> stashList(const QUrl &in);
    QFuture<void> stashPush(const std::optional<QString> &message, const QUrl &in);
    // Stashes these paths' changes alone, together ("stash push -- <paths>", taken literally,
    // relative to the folder). No path stashes nothing.
    QFuture<void> stashPushPaths(const QStringList &paths, const QUrl &in);
    // With expectedCommit, stash@{index} must still be that stash (its commit id, as listed)
    // when the call runs; otherwise nothing runs and the call fails with stashListChanged.
    QFuture<void> stashApply(int index, const QUrl &in, const std::optional<QString> &expectedCommit = std::nullopt);
    QFuture<void> stashPop(int index, const QUrl &in, const std::optional<QString> &expectedCommit = std::nullopt);
    QFuture<void> stashDrop(int index, const QUrl &in, const std::optional<QString> &expectedCommit = std::nullopt);

    // The unified diff of the work tree against the index (staged: of the index against HEAD),
    // of one file or folder or of the whole repository, exactly as git printed it. Whatever
    // the user's or the repository's settings, it has no colours, the prefixes a/ and b/ that
    // git apply expects, and runs no external diff or text conversion program.
    QFuture<QByteArray> diffBytes(const std::optional<QUrl> &file, bool staged, const QUrl &in);
    // The same, of these files only (all of them: the pairs of a rename or copy among them
    // show as such); an empty list is the whole repository.
    QFuture<QByteArray> diffBytes(const QList<QUrl> &files, bool staged, const QUrl &in);
    // The whole repository's, every entry git diffs within its time limit: where one does not
    // (a file of hundreds of megabytes), the others are shown and it is told by name
    // (DiffReads::whole).
    QFuture<DiffReads::Whole> wholeDiffBytes(bool staged, const QUrl &in);
    // The same, decoded (bytes that are not UTF-8 become U+FFFD): for display only.
    QFuture<QString> diff(const std::optional<QUrl> &file, bool staged, const QUrl &in);
    QFuture<QList<GitCommit>> log(const std::optional<QUrl> &file, const QUrl &in, int limit);
    QFuture<QList<BlameLine>> blame(const QUrl &file, const QUrl &in);
    // The subject of each of these commits, by full hash, from one git run: commits git does
    // not know (the all-zero hash of uncommitted lines) have no entry. An empty list runs nothing.
    QFuture<QHash<QString, QString>> commitSubjects(const QStringList &shas, const QUrl &in);

    // Runs git with these arguments in the folder; the standard output on exit status 0.
    QFuture<QString> runRaw(const QStringList &arguments, const QUrl &in);

    // The same operations, blocking the calling worker thread. For code that already runs
    // on a worker (repository scans) and for the futures above.
    std::optional<RepoInfo> discoverRepoSync(const QUrl &at) const;
    std::optional<RepoSnapshot> snapshotSync(const QUrl &at) const;
    std::optional<QUrl> topLevelSync(const QUrl &at) const;
    std::optional<RepoInfo> repoHeadSync(const QUrl &at) const;
    // The repository at a top already found, with its changes: the status run alone.
    RepoSnapshot snapshotAtSync(const QUrl &root) const;
    // How many times the guard of a read was looked for with git (the rest were kept).
    int guardProbes() const { return m_runner.guardProbes(); }
    // The options that fix the shape of every diff the service prints (context, prefixes,
    // hunk joining, no colours or programs), whatever the settings.
    static const QStringList &diffShapeOptions();
    QList<GitFileEntry> statusSync(const QUrl &at, bool renames = true) const;
    // The files outside the work tree at `root` whose change can change its status: the
    // configuration files git reads for it (the user's and the system's, and the files they
    // include) and the user's excludes file (core.excludesFile, "~" expanded, from the top
    // when relative; unset, $XDG_CONFIG_HOME/git/ignore or ~/.config/git/ignore). Found from
    // the configuration listing the read guard keeps; git runs again only when the
    // configuration names core.excludesFile. Absolute paths as bytes.
    QList<QByteArray> outsideStatusFilesSync(const QUrl &root) const;

private:
    QByteArray run(const GitCall &call) const { return m_runner.run(call); }
    QFuture<void> runDetached(GitCall call);
    // Runs the call on the strand of the work tree it writes.
    QFuture<void> writeIndex(GitCall call);
    static GitCall applyCall(const QByteArray &patch, bool cached, bool reverse, const QUrl &in);
    // A patch made from the service's diff of the work tree, or applied to the work tree,
    // compares the file as it lies: one that git reads through a filter is refused first
    // (WorkTreeFilters::checkPatch).
    static bool readsWorkTree(bool cached, bool reverse);
    static QByteArray runApply(const GitRunner &runner, const GitCall &call, bool readsWorkTree);
    static GitCall diffCall(const QList<QUrl> &files, bool staged, const QUrl &in);
    QFuture<void> runOnPaths(const QStringList &head, const QList<QUrl> &files, const QUrl &in);
    QFuture<void> runStash(const QString &verb, int index, const QUrl &in, const std::optional<QString> &expectedCommit);

    GitRunner m_runner;
    // Shared by the copies of the service that calls take with them.
    std::shared_ptr<IndexWriteQueues> m_indexWrites = std::make_shared<IndexWriteQueues>();
};

} // namespace Pelk
