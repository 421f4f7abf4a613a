/*
 * Builds a GitCall for each git operation, runs it through a GitRunner and hands the outcome back
 * as a QFuture. Reads go to the io pool through onWorker and may overlap; calls that write the
 * index queue on a strand picked by their folder and run in the order they were made. The Sync
 * methods do their read on the calling thread, and several futures only wrap them in a worker.
 * Worker closures hold copies of the runner or of the whole service, and those copies share the
 * write queues. diffCall fixes the shape of a diff because its hunks come back through applyCall
 * as patches for git to apply.
 */
#include "GitService.h"

#include "Services/CoreServices.h"

#include "DiffReads.h"
#include "GitDiffLookups.h"
#include "GitParsers.h"
#include "GitRepoReads.h"
#include "HunkRemoval.h"
#include "LogReader.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PelkError.h"
#include "Platform/PathNames.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkPool.h"
#include "WorkTreeFilters.h"

#include <QFile>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <memory>
#include <type_traits>

namespace Pelk {

namespace {

// Blocking work on the io pool; its exception reaches the future as thrown, so callers catch
// GitError itself.
template<typename F>
auto onWorker(F work)
{
    // The work runs after the calling method may have returned, so closures given here own copies
    // of what they use and hold no references to arguments.
    return WorkPool::run(WorkPool::io(), std::move(work));
}

QString text(const QByteArray &output)
{
    return QString::fromUtf8(output); // invalid bytes become U+FFFD; the rest stays
}

// Drops the newline git prints after a single value. Without this, the id read in runStash would
// not equal the expected one.
QString trimmedText(const QByteArray &output)
{
    return text(output).trimmed();
}

// A file's path as an argument: a name that is not UTF-8 goes to git as its own bytes.
QString pathOf(const QUrl &url)
{
    return FileNameCodec::localPath(url);
}

// Index 2 gives stash@{2}, counted from the newest stash at 0.
QString stashReference(int index)
{
    return QStringLiteral("stash@{") + QString::number(index) + QStringLiteral("}");
}

// Five fields per commit, in the order hash, author, author date, subject, body, parted by 0x1F,
// with 0x1E closing the record. A body runs over several lines, so a newline can't mark where a
// commit ends. The order of the fields has to match what LogReader expects.
const QString &logFormat()
{
    static const QString format = QStringLiteral("--pretty=format:%H") + QChar(0x1F) + QStringLiteral("%an")
        + QChar(0x1F) + QStringLiteral("%aI") + QChar(0x1F) + QStringLiteral("%s") + QChar(0x1F)
        + QStringLiteral("%b") + QChar(0x1E);
    return format;
}

// Selector, commit id and reflog subject, parted by 0x1F. None of the three spans lines, so the
// newline git puts between entries is enough and no 0x1E is needed, unlike logFormat.
const QString &stashFormat()
{
    static const QString format = QStringLiteral("--pretty=format:%gd") + QChar(0x1F) + QStringLiteral("%H") + QChar(0x1F)
        + QStringLiteral("%gs");
    return format;
}

// A read of the repository: nothing it names runs (GitCall::readOnly).
GitCall readCall(QStringList arguments, const QUrl &in)
{
    GitCall call{std::move(arguments), in};
    call.readOnly = true;
    return call;
}

} // namespace

GitService::GitService(QString executable, std::optional<QMap<QString, QString>> environment,
                       std::chrono::milliseconds timeLimit)
    : m_runner(std::move(executable), std::move(environment), timeLimit)
{
}

ProcessRequest GitService::requestFor(const GitCall &call) const
{
    return m_runner.request(call);
}

// Callers that must keep their writes in order have to use this instance or a copy of it: a
// service constructed separately makes write queues of its own.
GitService &GitService::shared()
{
    return CoreServices::current().git();
}

std::optional<QUrl> GitService::topLevelSync(const QUrl &at) const
{
    return GitRepoReads::topLevel(m_runner, at);
}

std::optional<RepoInfo> GitService::repoHeadSync(const QUrl &at) const
{
    return GitRepoReads::repoHead(m_runner, at);
}

GitService::RepoSnapshot GitService::snapshotAtSync(const QUrl &root) const
{
    GitRepoReads::Snapshot read = GitRepoReads::snapshotAt(m_runner, root);
    return RepoSnapshot{std::move(read.info), std::move(read.entries)};
}

// Two git reads, the second only when the first found a work tree: the top first, then the status
// from that top, so a folder deep inside the repository gives the same entries as the top itself.
// A refusal by git is thrown and is not the same as none.
std::optional<GitService::RepoSnapshot> GitService::snapshotSync(const QUrl &at) const
{
    const std::optional<QUrl> root = topLevelSync(at);
    if (!root)
        return std::nullopt;
    return snapshotAtSync(*root);
}

std::optional<RepoInfo> GitService::discoverRepoSync(const QUrl &at) const
{
    std::optional<RepoSnapshot> snapshot = snapshotSync(at);
    if (!snapshot)
        return std::nullopt;
    // The entries are dropped here, so discovery costs the same status run as a full snapshot;
    // repoHeadSync is the cheaper way when only the top and branch are needed.
    return std::move(snapshot->info);
}

QList<GitFileEntry> GitService::statusSync(const QUrl &at, bool renames) const
{
    return GitRepoReads::status(m_runner, at, renames);
}

QList<QByteArray> GitService::outsideStatusFilesSync(const QUrl &root) const
{
    return GitRepoReads::outsideStatusFiles(m_runner, root);
}

QFuture<std::optional<GitService::RepoSnapshot>> GitService::snapshot(const QUrl &at)
{
    return onWorker([service = *this, at] { return service.snapshotSync(at); });
}

QFuture<std::optional<QUrl>> GitService::topLevel(const QUrl &at)
{
    return onWorker([service = *this, at] { return service.topLevelSync(at); });
}

QFuture<std::optional<RepoInfo>> GitService::repoHead(const QUrl &at)
{
    return onWorker([service = *this, at] { return service.repoHeadSync(at); });
}

QFuture<std::optional<RepoInfo>> GitService::discoverRepo(const QUrl &at)
{
    return onWorker([service = *this, at] { return service.discoverRepoSync(at); });
}

QFuture<QList<GitFileEntry>> GitService::status(const QUrl &at)
{
    return onWorker([service = *this, at] { return service.statusSync(at); });
}

QFuture<QList<GitFileEntry>> GitService::statusByPath(const QUrl &at)
{
    // With renames off, a file moved from a to b gives two entries, a removed and b added, so that
    // either path can be picked alone.
    return onWorker([service = *this, at] { return service.statusSync(at, false); });
}

// Detached from the write strand, not from the caller: the future still ends with the call and
// carries its failure. Suited to commands that leave the index alone, since nothing orders them
// against queued writes.
QFuture<void> GitService::runDetached(GitCall call)
{
    return onWorker([runner = m_runner, call = std::move(call)] { runner.run(call); });
}

QFuture<void> GitService::writeIndex(GitCall call)
{
    // The queue is looked up in a statement of its own because the next line moves the call, and
    // its folder with it, into the closure. Calls made with different folders may get different
    // queues, which is why the repository root is expected here.
    SerialQueue &queue = m_indexWrites->queueFor(call.folder);
    return queue.run([runner = m_runner, call = std::move(call)] { runner.run(call); });
}

// Puts the paths behind the command in head: staging two files runs "add -- a b". One process
// handles the whole list.
QFuture<void> GitService::runOnPaths(const QStringList &head, const QList<QUrl> &files, const QUrl &in)
{
    // Has to stop here: "reset -q --" with no path after it would take every staged change out of
    // the index, not none.
    if (files.isEmpty())
        return QtFuture::makeReadyFuture();
    GitCall call{head, in};
    call.arguments << QStringLiteral("--");
    for (const QUrl &file : files)
        call.arguments << pathOf(file);
    // A file named *.txt means that one file, not a pattern that matches its neighbours.
    call.literalPathspecs = true;
    return writeIndex(std::move(call));
}

QFuture<void> GitService::stage(const QList<QUrl> &files, const QUrl &in)
{
    return runOnPaths({QStringLiteral("add")}, files, in);
}

QFuture<void> GitService::unstage(const QList<QUrl> &files, const QUrl &in)
{
    // reset, not restore --staged: on a branch with no commit yet there is no HEAD to restore
    // from, and reset then takes the paths out of the index all the same.
    return runOnPaths({QStringLiteral("reset"), QStringLiteral("-q")}, files, in);
}

QFuture<void> GitService::stashPushPaths(const QStringList &paths, const QUrl &in)
{
    // "stash push --" with no path would stash every change in the work tree.
    if (paths.isEmpty())
        return QtFuture::makeReadyFuture();
    GitCall call{QStringList{QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("--")} + paths, in};
    call.literalPathspecs = true;
    return writeIndex(std::move(call));
}

// Copies the files from the index over the work tree, so what was staged of them stays. A path git
// does not track makes the command fail.
QFuture<void> GitService::discard(const QList<QUrl> &files, const QUrl &in)
{
    return runOnPaths({QStringLiteral("checkout")}, files, in);
}

// Differs from applyPatchWarnings only in dropping the warnings; refusals and failures reach the
// future in the same way.
QFuture<void> GitService::applyPatch(const QByteArray &patch, bool cached, bool reverse, const QUrl &in)
{
    return m_indexWrites->queueFor(in).run([runner = m_runner, call = applyCall(patch, cached, reverse, in), reads = readsWorkTree(cached, reverse)] {
        runApply(runner, call, reads);
    });
}

QFuture<QByteArray> GitService::applyPatchWarnings(const QByteArray &patch, bool cached, bool reverse, const QUrl &in)
{
    return m_indexWrites->queueFor(in).run([runner = m_runner, call = applyCall(patch, cached, reverse, in), reads = readsWorkTree(cached, reverse)] {
        return runApply(runner, call, reads);
    });
}

// Staging (cached, not reverse) gives true, unstaging (cached and reverse) false, and discarding a
// hunk (not cached, reverse) true.
bool GitService::readsWorkTree(bool cached, bool reverse)
{
    // Only a patch taken out of the index again comes from the diff of the index, whose both
    // sides are blobs git made: staging comes from the work tree's diff, and git applies to
    // the work tree through its filters.
    return !(cached && reverse);
}

// Staging gives "apply --cached -", unstaging "apply --cached --reverse -", discarding "apply
// --reverse -". The closing dash makes git read the patch from standard input.
GitCall GitService::applyCall(const QByteArray &patch, bool cached, bool reverse, const QUrl &in)
{
    GitCall call{{QStringLiteral("apply")}, in};
    if (cached)
        call.arguments << QStringLiteral("--cached");
    if (reverse)
        call.arguments << QStringLiteral("--reverse");
    // No --whitespace: git apply then follows apply.whitespace and core.whitespace itself, as
    // the interactive commands it stands beside do (their bytes, their refusals).
    call.arguments << QStringLiteral("-");
    // Kept as bytes from end to end: a trip through QString would replace bytes that are not
    // UTF-8, and the context lines would no longer match the file.
    call.standardInput = patch;
    return call;
}

QByteArray GitService::runApply(const GitRunner &runner, const GitCall &call, bool readsWorkTree)
{
    // Checked on the strand, right before git applies: nothing else of this process writes
    // between them.
    if (readsWorkTree)
        WorkTreeFilters::checkPatch(runner, call.standardInput.value_or(QByteArray()), call.folder);
    QByteArray warnings;
    try {
        runner.run(call, &warnings);
    } catch (const GitError &error) {
        // A whitespace refusal is told from other failed commands by git's message alone; the
        // singular also matches "whitespace errors". The exit code and text are carried over into
        // the new error, and other failures, a time-out among them, go on as they were.
        if (error.kind() == GitError::Kind::commandFailed && error.stderrText().contains(QLatin1String("whitespace error")))
            throw GitError::whitespaceRefused(error.command(), error.exitCode(), error.stderrText());
        throw;
    }
    return warnings;
}

QFuture<QByteArray> GitService::abbreviatedBlob(const QByteArray &path, const QUrl &in)
{
    return onWorker([runner = m_runner, path, in] { return GitDiffLookups::abbreviatedBlob(runner, path, in); });
}

QFuture<std::optional<QByteArray>> GitService::abbreviatedBlobAfter(const HunkRemoval &removal, const QUrl &in)
{
    // Runs on the pool and not on the strand, so that it can work while the apply holds the
    // strand; queued, it would start only after the apply had ended.
    return onWorker([runner = m_runner, removal, in] { return GitDiffLookups::abbreviatedBlobAfter(runner, removal, in); });
}

QFuture<std::optional<QByteArray>> GitService::abbreviatedBlobAfterDiscard(const HunkRemoval &removal, const QUrl &in)
{
    // Not queued behind the discard, so the caller must await the discard before asking, or the
    // file may still hold the hunk.
    return onWorker([runner = m_runner, removal, in] {
        return GitDiffLookups::abbreviatedBlobAfterDiscard(runner, removal, in);
    });
}

QFuture<bool> GitService::usesDefaultHeadings(const QByteArray &path, const QUrl &in)
{
    return onWorker([runner = m_runner, path, in] { return GitDiffLookups::usesDefaultHeadings(runner, path, in); });
}

QFuture<QList<WorkTreeFilters::Filtered>> GitService::workTreeFilters(const QList<QByteArray> &paths, const QUrl &in)
{
    return onWorker([runner = m_runner, paths, in] { return WorkTreeFilters::of(runner, paths, in); });
}

QFuture<void> GitService::discardSubmodule(const QUrl &submodule, const QUrl &in)
{
    // The --checkout option overrides an update mode of merge or rebase set for the submodule. The
    // call queues on the strand of the outer repository given as the folder, not on one of the
    // submodule.
    GitCall call{{QStringLiteral("submodule"), QStringLiteral("update"), QStringLiteral("--checkout"), QStringLiteral("--"),
                  pathOf(submodule)},
                 in};
    call.literalPathspecs = true;
    return writeIndex(std::move(call));
}

QFuture<QString> GitService::commit(const QString &message, const std::optional<QString> &body, bool signOff, const QUrl &in,
                                    const std::optional<QList<QUrl>> &shown)
{
    GitCall call{{QStringLiteral("commit"), QStringLiteral("-m"), message}, in};
    // Git joins several -m values as paragraphs: message "Fix" and body "Why" give "Fix", a blank
    // line, then "Why". An empty body is left out.
    if (body && !body->isEmpty())
        call.arguments << QStringLiteral("-m") << *body;
    if (signOff)
        call.arguments << QStringLiteral("--signoff");
    // No list and an empty list differ: without one the index is not checked at all, while an
    // empty one allows no path, so any staged change stops the commit.
    std::optional<QStringList> allowed;
    if (shown) {
        allowed = QStringList();
        // Trailing slashes are cut, so a folder given as lib/ and one given as lib are the same
        // entry to the check.
        for (const QUrl &entry : *shown)
            allowed->append(PathNames::withoutTrailingSlashes(pathOf(entry)));
    }
    // The id is read on the same strand, before any later write can move HEAD on.
    return m_indexWrites->queueFor(in).run([runner = m_runner, call = std::move(call), in, allowed] {
        // The check throws when it fails, so neither the commit nor the reading of its id runs.
        if (allowed)
            GitRepoReads::checkIndexHoldsOnly(runner, in, *allowed);
        runner.run(call);
        return trimmedText(runner.run(GitCall{{QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, in}));
    });
}

QFuture<void> GitService::amendLast(const std::optional<QString> &message, const QUrl &in)
{
    GitCall call{{QStringLiteral("commit"), QStringLiteral("--amend")}, in};
    // A message that is present but empty is still passed on, unlike in stashPush. Without any,
    // --no-edit keeps the old message; git would otherwise start an editor and wait for it.
    if (message)
        call.arguments << QStringLiteral("-m") << *message;
    else
        call.arguments << QStringLiteral("--no-edit");
    return writeIndex(std::move(call));
}

QFuture<std::optional<QString>> GitService::currentBranch(const QUrl &in)
{
    return onWorker([runner = m_runner, in] {
        // On a detached HEAD git prints the word HEAD in place of a branch, and branchName gets
        // that word to judge. On a branch with no commit yet rev-parse fails, and the future with
        // it.
        return GitRepoReads::branchName(trimmedText(runner.run(readCall({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}, in))));
    });
}

QFuture<QStringList> GitService::branches(const QUrl &in)
{
    return onWorker([runner = m_runner, in] {
        const QByteArray output = runner.run(readCall({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname:short)"), QStringLiteral("refs/heads/")}, in));
        // The newline after the last name would give an empty piece; skipping those also makes a
        // repository without branches give an empty list. A name keeps its own slashes:
        // refs/heads/feature/x is listed as feature/x.
        return text(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    });
}

QFuture<void> GitService::switchBranch(const QString &name, const QUrl &in)
{
    GitCall call{{QStringLiteral("switch"), name}, in};
    // Position 0 is the verb and options end at position 1, so a name that begins with a dash is
    // not taken for an option.
    call.endOfOptionsAt = 1;
    return writeIndex(std::move(call));
}

// Without a start point the branch begins at HEAD as it is when git runs. The call is not queued,
// so a caller that wants it to start at a commit just requested must await that commit first.
QFuture<void> GitService::createBranch(const QString &name, const std::optional<QString> &from, const QUrl &in)
{
    GitCall call{{QStringLiteral("branch"), name}, in};
    if (from)
        call.arguments << *from;
    // Covers both the name and the start point, which follow the verb.
    call.endOfOptionsAt = 1;
    return runDetached(std::move(call));
}

QFuture<void> GitService::pull(const QUrl &in)
{
    // Queued because a pull also updates the index and the work tree. With --ff-only it fails when
    // the branches have diverged, so no merge is left half done.
    return writeIndex(GitCall{{QStringLiteral("pull"), QStringLiteral("--ff-only")}, in});
}

QFuture<void> GitService::push(const QUrl &in)
{
    // Touches no index, so it stays off the strand and a slow transfer does not hold up staging or
    // commits.
    return runDetached(GitCall{{QStringLiteral("push")}, in});
}

QFuture<void> GitService::fetch(const QUrl &in)
{
    // Asks every remote and drops the remote-tracking branches whose source is gone. It changes
    // refs only, so it need not queue.
    return runDetached(GitCall{{QStringLiteral("fetch"), QStringLiteral("--all"), QStringLiteral("--prune")}, in});
}

QFuture<QList<GitService::GitStashEntry>> GitService::stashList(const QUrl &in)
{
    return onWorker([runner = m_runner, in] {
        // With log.showSignature set, git would print signature checks among the entries and the
        // parser would meet lines that are not in stashFormat; the option rules that out.
        return GitParsers::parseStashList(text(runner.run(readCall({QStringLiteral("stash"), QStringLiteral("list"), QStringLiteral("--no-show-signature"), stashFormat()}, in))));
    });
}

QFuture<void> GitService::stashPush(const std::optional<QString> &message, const QUrl &in)
{
    GitCall call{{QStringLiteral("stash"), QStringLiteral("push")}, in};
    // An empty message counts as none, and git then writes its own, which names the branch and its
    // last commit.
    if (message && !message->isEmpty())
        call.arguments << QStringLiteral("-m") << *message;
    return writeIndex(std::move(call));
}

// Stash indexes shift: once stash@{0} is dropped, the former stash@{1} answers to index 0. A
// caller acting on a listing made earlier therefore gives the commit id it saw, and the verb runs
// only if the index still leads to it.
QFuture<void> GitService::runStash(const QString &verb, int index, const QUrl &in, const std::optional<QString> &expectedCommit)
{
    GitCall call{{QStringLiteral("stash"), verb, stashReference(index)}, in};
    if (!expectedCommit)
        return writeIndex(std::move(call));
    // The check and the action run on the work tree's strand one after the other, so none of
    // this process's own stash changes comes between them.
    GitCall check{{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                   stashReference(index) + QStringLiteral("^{commit}")},
                  in};
    return m_indexWrites->queueFor(in).run([runner = m_runner, call = std::move(call), check = std::move(check),
                                            expected = *expectedCommit] {
        // Stays empty when git reports that the entry does not exist, which the comparison below
        // treats as a changed list.
        QString found;
        try {
            found = trimmedText(runner.run(check));
        } catch (const GitError &error) {
            // No such entry any more; a time-out or a missing git is told as it is.
            if (error.kind() != GitError::Kind::commandFailed || error.exitCode() < 0)
                throw;
        }
        // The test for empty matters on its own: an empty expected id would otherwise equal the
        // empty result of a missing entry, and the verb would run.
        if (found.isEmpty() || found != expected)
            throw GitError::stashListChanged();
        runner.run(call);
    });
}

QFuture<void> GitService::stashApply(int index, const QUrl &in, const std::optional<QString> &expectedCommit)
{
    return runStash(QStringLiteral("apply"), index, in, expectedCommit);
}

QFuture<void> GitService::stashPop(int index, const QUrl &in, const std::optional<QString> &expectedCommit)
{
    return runStash(QStringLiteral("pop"), index, in, expectedCommit);
}

QFuture<void> GitService::stashDrop(int index, const QUrl &in, const std::optional<QString> &expectedCommit)
{
    return runStash(QStringLiteral("drop"), index, in, expectedCommit);
}

GitCall GitService::diffCall(const QList<QUrl> &files, bool staged, const QUrl &in)
{
    GitCall call{{QStringLiteral("diff")}, in};
    call.arguments << diffShapeOptions();
    // With that setting on, git prints an empty context line without its leading space, which
    // would change the hunk text. It is overridden as configuration for this one call.
    call.configuration << QStringLiteral("diff.suppressBlankEmpty=false");
    call.readOnly = true;
    if (staged)
        call.arguments << QStringLiteral("--cached");
    // No files means the whole repository, so the separator and the paths are both left out.
    if (!files.isEmpty()) {
        call.arguments << QStringLiteral("--");
        for (const QUrl &file : files)
            call.arguments << pathOf(file);
        call.literalPathspecs = true;
    }
    call.outputLimit = GitCall::largeOutputLimit;
    return call;
}

// With three lines of context and no extra joining, two changes with six unchanged lines between
// them share one hunk, and with seven they make two. Code that finds hunks again in a later diff
// depends on this staying the same.
const QStringList &GitService::diffShapeOptions()
{
    // What the diff looks like is fixed here, whatever the user's or the repository's
    // settings: hunk actions apply these hunks, and a diff.context of 0, a wider
    // interHunkContext or a relative diff would make patches git applies elsewhere, or not at
    // all. diff.noprefix or diff.mnemonicPrefix would give paths that git apply refuses,
    // color.ui would add escapes, and a repository's text conversion or external diff would
    // run. Submodules are shown by their commit and never entered.
    static const QStringList options{QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"),
                                     QStringLiteral("--src-prefix=a/"), QStringLiteral("--dst-prefix=b/"), QStringLiteral("-U3"),
                                     QStringLiteral("--inter-hunk-context=0"), QStringLiteral("--no-relative"),
                                     QStringLiteral("--diff-algorithm=myers"), QStringLiteral("--indent-heuristic"),
                                     QStringLiteral("--submodule=short"), QStringLiteral("--ignore-submodules=dirty")};
    return options;
}

QFuture<QByteArray> GitService::diffBytes(const std::optional<QUrl> &file, bool staged, const QUrl &in)
{
    // No file becomes an empty list, which diffCall reads as the whole repository.
    return diffBytes(file ? QList<QUrl>{*file} : QList<QUrl>(), staged, in);
}

QFuture<QByteArray> GitService::diffBytes(const QList<QUrl> &files, bool staged, const QUrl &in)
{
    // A file is named to DiffReads only when the diff is about exactly one; for none or several
    // there is no single file an error could name.
    const std::optional<QUrl> file = files.size() == 1 ? std::optional<QUrl>(files.first()) : std::nullopt;
    return onWorker([runner = m_runner, call = diffCall(files, staged, in), file] { return DiffReads::about(runner, call, file); });
}

QFuture<DiffReads::Whole> GitService::wholeDiffBytes(bool staged, const QUrl &in)
{
    return onWorker([runner = m_runner, staged, in] {
        // Takes a function and not a finished call, so that DiffReads can build calls of the same
        // shape for whatever lists of files it chooses.
        return DiffReads::whole(runner, [staged, in](const QList<QUrl> &files) { return diffCall(files, staged, in); }, staged, in);
    });
}

// Decoding can lose bytes, so patches for applyPatch must be cut from diffBytes and not from this
// text.
QFuture<QString> GitService::diff(const std::optional<QUrl> &file, bool staged, const QUrl &in)
{
    return onWorker([runner = m_runner, call = diffCall(file ? QList<QUrl>{*file} : QList<QUrl>(), staged, in), file] {
        return text(DiffReads::about(runner, call, file));
    });
}

QFuture<QList<GitCommit>> GitService::log(const std::optional<QUrl> &file, const QUrl &in, int limit)
{
    GitCall call{{QStringLiteral("log"), QStringLiteral("--no-show-signature"), logFormat(), QStringLiteral("-n"), QString::number(limit)}, in};
    call.readOnly = true;
    if (file) {
        call.arguments << QStringLiteral("--") << pathOf(*file);
        call.literalPathspecs = true;
    }
    call.outputLimit = GitCall::largeOutputLimit;
    return onWorker([runner = m_runner, call = std::move(call), file] {
        // Parsed while git prints it: the listing is ready as git ends.
        LogReader reader;
        // The captured call is const inside the closure, so the callback is set on a copy.
        GitCall streamed = call;
        // Pieces arrive as git writes them and may break anywhere, even inside a record or a UTF-8
        // character, so they go to the reader undecoded.
        streamed.onOutput = [&reader](QByteArrayView piece) { reader.add(piece); };
        DiffReads::about(runner, streamed, file); // a time-out names the file
        return reader.finish();
    });
}

QFuture<QList<BlameLine>> GitService::blame(const QUrl &file, const QUrl &in)
{
    // A repository's text conversion program would run for a blame too.
    GitCall call{{QStringLiteral("blame"), QStringLiteral("--porcelain"), QStringLiteral("--no-textconv"), QStringLiteral("--"),
                  pathOf(file)},
                 in};
    call.readOnly = true;
    call.literalPathspecs = true;
    call.outputLimit = GitCall::largeOutputLimit;
    return onWorker([runner = m_runner, call = std::move(call), file] {
        // The file is passed beside the call for error reports alone; the path git reads is
        // already among the arguments.
        return GitParsers::parseBlamePorcelain(text(DiffReads::about(runner, call, file)));
    });
}

QFuture<QHash<QString, QString>> GitService::commitSubjects(const QStringList &shas, const QUrl &in)
{
    QByteArray wanted;
    QSet<QString> seen;
    for (const QString &sha : shas) {
        // Only full hashes reach git's standard input, one per line, so no other text can be read
        // there as a revision or an option. Repeats are dropped: a, b, a sends a and b once each,
        // which suits blame, where many lines share a commit.
        if (GitParsers::isNamedCommitHash(sha) && !seen.contains(sha)) {
            seen.insert(sha);
            wanted += sha.toLatin1() + '\n';
        }
    }
    // Also true when hashes were given but none passed the filter; the result is then empty
    // without starting git.
    if (wanted.isEmpty())
        return QtFuture::makeReadyFuture(QHash<QString, QString>());
    // One run for all of them, in the order given, none walked past.
    GitCall call{{QStringLiteral("log"), QStringLiteral("--no-walk=unsorted"), QStringLiteral("--stdin"),
                  QStringLiteral("--no-show-signature"), QStringLiteral("--format=%H%x1F%s")},
                 in};
    call.readOnly = true;
    call.standardInput = wanted;
    call.outputLimit = GitCall::largeOutputLimit;
    return onWorker([runner = m_runner, call = std::move(call)] { return GitParsers::parseSubjects(text(runner.run(call))); });
}

// Runs on the pool at once and is not marked as a read. A command that writes the index is not
// ordered with the queued ones, so the caller has to await those first.
QFuture<QString> GitService::runRaw(const QStringList &arguments, const QUrl &in)
{
    // Whatever the caller asks for, as much as a listing may print.
    GitCall call{arguments, in};
    call.outputLimit = GitCall::largeOutputLimit;
    return onWorker([runner = m_runner, call = std::move(call)] { return text(runner.run(call)); });
}

} // namespace Pelk
