#include "GitService.h"

#include "Services/CoreServices.h"

#include "GitParsers.h"
#include "Platform/FileNameCodec.h"
#include "Platform/WorkPool.h"

#include <QFile>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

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
    return WorkPool::run(WorkPool::io(), std::move(work));
}

QString text(const QByteArray &output)
{
    return QString::fromUtf8(output); // invalid bytes become U+FFFD; the rest stays
}

QString trimmedText(const QByteArray &output)
{
    return text(output).trimmed();
}

// A file's path as an argument: a name that is not UTF-8 goes to git as its own bytes.
QString pathOf(const QUrl &url)
{
    return FileNameCodec::localPath(url);
}

QString stashReference(int index)
{
    return QStringLiteral("stash@{") + QString::number(index) + QStringLiteral("}");
}

const QString &logFormat()
{
    static const QString format = QStringLiteral("--pretty=format:%H") + QChar(0x1F) + QStringLiteral("%an")
        + QChar(0x1F) + QStringLiteral("%aI") + QChar(0x1F) + QStringLiteral("%s") + QChar(0x1F)
        + QStringLiteral("%b") + QChar(0x1E);
    return format;
}

const QString &stashFormat()
{
    static const QString format = QStringLiteral("--pretty=format:%gd") + QChar(0x1F) + QStringLiteral("%H") + QChar(0x1F)
        + QStringLiteral("%gs");
    return format;
}

std::optional<QString> branchName(const QString &trimmed)
{
    if (trimmed.isEmpty() || trimmed == QLatin1String("HEAD"))
        return std::nullopt;
    return trimmed;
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

void readAheadBehind(const QString &counts, RepoInfo &info)
{
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    const QStringList pieces = counts.split(blanks, Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return;
    bool aheadOk = false;
    bool behindOk = false;
    const int ahead = pieces.at(0).toInt(&aheadOk);
    const int behind = pieces.at(1).toInt(&behindOk);
    if (aheadOk && behindOk) {
        info.aheadCount = ahead;
        info.behindCount = behind;
    }
}

} // namespace

GitService::GitService(QString executable, std::optional<QMap<QString, QString>> environment,
                       std::chrono::milliseconds timeLimit)
    : m_runner(std::move(executable), std::move(environment), timeLimit)
{
}

GitService &GitService::shared()
{
    return CoreServices::current().git();
}

std::optional<RepoInfo> GitService::discoverRepoSync(const QUrl &at) const
{
    // The settings that keep the repository's programs from running, found once for all probes.
    std::optional<QMap<QString, QString>> guard;
    try {
        guard = m_runner.guardFor(at);
    } catch (const GitError &) {
        return std::nullopt;
    }
    const auto probe = [&guard](QStringList arguments, const QUrl &folder) {
        GitCall call{std::move(arguments), folder};
        call.unattended = true;
        call.guard = guard;
        return call;
    };

    std::optional<QString> top;
    try {
        top = topLevelPath(run(probe({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, at)));
    } catch (const GitError &) {
        return std::nullopt;
    }
    if (!top)
        return std::nullopt;

    RepoInfo info;
    info.root = FileNameCodec::fileUrl(*top);
    const QUrl &root = info.root;
    try {
        info.branch = branchName(trimmedText(run(probe({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}, root))));
    } catch (const GitError &) {
    }
    try {
        const QString upstream = trimmedText(run(probe({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                                                        QStringLiteral("--symbolic-full-name"), QStringLiteral("@{u}")}, root)));
        if (!upstream.isEmpty())
            info.upstream = upstream;
    } catch (const GitError &) {
    }
    if (info.upstream) {
        try {
            readAheadBehind(trimmedText(run(probe({QStringLiteral("rev-list"), QStringLiteral("--left-right"),
                                                   QStringLiteral("--count"), QStringLiteral("HEAD...@{u}")}, root))), info);
        } catch (const GitError &) {
        }
    }
    // The one probe whose failure is passed on: without it the dirty flag would be a guess.
    GitCall status = probe({QStringLiteral("status"), QStringLiteral("--porcelain")}, root);
    status.outputLimit = GitCall::largeOutputLimit;
    info.isDirty = !trimmedText(run(status)).isEmpty();
    try {
        const QByteArray stashes = run(probe({QStringLiteral("stash"), QStringLiteral("list")}, root));
        info.stashCount = int(text(stashes).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    } catch (const GitError &) {
    }
    return info;
}

QList<GitFileEntry> GitService::statusSync(const QUrl &at) const
{
    GitCall call{{QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"), QStringLiteral("--ignored=no")}, at};
    call.unattended = true;
    call.outputLimit = GitCall::largeOutputLimit;
    return GitParsers::parsePorcelainV1Z(run(call), at);
}

QFuture<std::optional<RepoInfo>> GitService::discoverRepo(const QUrl &at)
{
    return onWorker([service = *this, at] { return service.discoverRepoSync(at); });
}

QFuture<QList<GitFileEntry>> GitService::status(const QUrl &at)
{
    return onWorker([service = *this, at] { return service.statusSync(at); });
}

QFuture<void> GitService::runDetached(GitCall call)
{
    return onWorker([runner = m_runner, call = std::move(call)] { runner.run(call); });
}

QFuture<void> GitService::writeIndex(GitCall call)
{
    SerialQueue &queue = m_indexWrites->queueFor(call.folder);
    return queue.run([runner = m_runner, call = std::move(call)] { runner.run(call); });
}

QFuture<void> GitService::runOnPaths(const QStringList &head, const QList<QUrl> &files, const QUrl &in)
{
    if (files.isEmpty())
        return QtFuture::makeReadyFuture();
    GitCall call{head, in};
    call.arguments << QStringLiteral("--");
    for (const QUrl &file : files)
        call.arguments << pathOf(file);
    call.literalPathspecs = true;
    return writeIndex(std::move(call));
}

QFuture<void> GitService::stage(const QList<QUrl> &files, const QUrl &in)
{
    return runOnPaths({QStringLiteral("add")}, files, in);
}

QFuture<void> GitService::unstage(const QList<QUrl> &files, const QUrl &in)
{
    return runOnPaths({QStringLiteral("restore"), QStringLiteral("--staged")}, files, in);
}

QFuture<void> GitService::stashPushPath(const QString &path, const QUrl &in)
{
    GitCall call{{QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("--"), path}, in};
    call.literalPathspecs = true;
    return writeIndex(std::move(call));
}

QFuture<void> GitService::discard(const QList<QUrl> &files, const QUrl &in)
{
    return runOnPaths({QStringLiteral("checkout")}, files, in);
}

QFuture<void> GitService::applyPatch(const QByteArray &patch, bool cached, bool reverse, const QUrl &in)
{
    GitCall call{{QStringLiteral("apply")}, in};
    if (cached)
        call.arguments << QStringLiteral("--cached");
    if (reverse)
        call.arguments << QStringLiteral("--reverse");
    call.arguments << QStringLiteral("--whitespace=nowarn") << QStringLiteral("-");
    call.standardInput = patch;
    return writeIndex(std::move(call));
}

QFuture<QString> GitService::commit(const QString &message, const std::optional<QString> &body, bool signOff, const QUrl &in)
{
    GitCall call{{QStringLiteral("commit"), QStringLiteral("-m"), message}, in};
    if (body && !body->isEmpty())
        call.arguments << QStringLiteral("-m") << *body;
    if (signOff)
        call.arguments << QStringLiteral("--signoff");
    // The id is read on the same strand, before any later write can move HEAD on.
    return m_indexWrites->queueFor(in).run([runner = m_runner, call = std::move(call), in] {
        runner.run(call);
        return trimmedText(runner.run(GitCall{{QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, in}));
    });
}

QFuture<void> GitService::amendLast(const std::optional<QString> &message, const QUrl &in)
{
    GitCall call{{QStringLiteral("commit"), QStringLiteral("--amend")}, in};
    if (message)
        call.arguments << QStringLiteral("-m") << *message;
    else
        call.arguments << QStringLiteral("--no-edit");
    return writeIndex(std::move(call));
}

QFuture<std::optional<QString>> GitService::currentBranch(const QUrl &in)
{
    return onWorker([runner = m_runner, in] {
        return branchName(trimmedText(runner.run(GitCall{{QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}, in})));
    });
}

QFuture<QStringList> GitService::branches(const QUrl &in)
{
    return onWorker([runner = m_runner, in] {
        const QByteArray output = runner.run(GitCall{{QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname:short)"), QStringLiteral("refs/heads/")}, in});
        return text(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    });
}

QFuture<void> GitService::switchBranch(const QString &name, const QUrl &in)
{
    GitCall call{{QStringLiteral("switch"), name}, in};
    call.endOfOptionsAt = 1;
    return writeIndex(std::move(call));
}

QFuture<void> GitService::createBranch(const QString &name, const std::optional<QString> &from, const QUrl &in)
{
    GitCall call{{QStringLiteral("branch"), name}, in};
    if (from)
        call.arguments << *from;
    call.endOfOptionsAt = 1;
    return runDetached(std::move(call));
}

QFuture<void> GitService::pull(const QUrl &in)
{
    return writeIndex(GitCall{{QStringLiteral("pull"), QStringLiteral("--ff-only")}, in});
}

QFuture<void> GitService::push(const QUrl &in)
{
    return runDetached(GitCall{{QStringLiteral("push")}, in});
}

QFuture<void> GitService::fetch(const QUrl &in)
{
    return runDetached(GitCall{{QStringLiteral("fetch"), QStringLiteral("--all"), QStringLiteral("--prune")}, in});
}

QFuture<QList<GitService::GitStashEntry>> GitService::stashList(const QUrl &in)
{
    return onWorker([runner = m_runner, in] {
        return GitParsers::parseStashList(text(runner.run(GitCall{{QStringLiteral("stash"), QStringLiteral("list"), stashFormat()}, in})));
    });
}

QFuture<void> GitService::stashPush(const std::optional<QString> &message, const QUrl &in)
{
    GitCall call{{QStringLiteral("stash"), QStringLiteral("push")}, in};
    if (message && !message->isEmpty())
        call.arguments << QStringLiteral("-m") << *message;
    return writeIndex(std::move(call));
}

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
        QString found;
        try {
            found = trimmedText(runner.run(check));
        } catch (const GitError &error) {
            // No such entry any more; a time-out or a missing git is told as it is.
            if (error.kind() != GitError::Kind::commandFailed || error.exitCode() < 0)
                throw;
        }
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

GitCall GitService::diffCall(const std::optional<QUrl> &file, bool staged, const QUrl &in)
{
    // diff.noprefix or diff.mnemonicPrefix would give paths that git apply refuses, color.ui
    // would add escapes, and a repository's text conversion or external diff would run.
    GitCall call{{QStringLiteral("diff"), QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"),
                  QStringLiteral("--no-textconv"), QStringLiteral("--src-prefix=a/"), QStringLiteral("--dst-prefix=b/")},
                 in};
    if (staged)
        call.arguments << QStringLiteral("--cached");
    if (file) {
        call.arguments << QStringLiteral("--") << pathOf(*file);
        call.literalPathspecs = true;
    }
    call.outputLimit = GitCall::largeOutputLimit;
    return call;
}

QFuture<QByteArray> GitService::diffBytes(const std::optional<QUrl> &file, bool staged, const QUrl &in)
{
    return onWorker([runner = m_runner, call = diffCall(file, staged, in)] { return runner.run(call); });
}

QFuture<QString> GitService::diff(const std::optional<QUrl> &file, bool staged, const QUrl &in)
{
    return onWorker([runner = m_runner, call = diffCall(file, staged, in)] { return text(runner.run(call)); });
}

QFuture<QList<GitCommit>> GitService::log(const std::optional<QUrl> &file, const QUrl &in, int limit)
{
    GitCall call{{QStringLiteral("log"), logFormat(), QStringLiteral("-n"), QString::number(limit)}, in};
    if (file) {
        call.arguments << QStringLiteral("--") << pathOf(*file);
        call.literalPathspecs = true;
    }
    call.outputLimit = GitCall::largeOutputLimit;
    return onWorker([runner = m_runner, call = std::move(call)] { return GitParsers::parseLog(text(runner.run(call))); });
}

QFuture<QList<BlameLine>> GitService::blame(const QUrl &file, const QUrl &in)
{
    // A repository's text conversion program would run for a blame too.
    GitCall call{{QStringLiteral("blame"), QStringLiteral("--porcelain"), QStringLiteral("--no-textconv"), QStringLiteral("--"),
                  pathOf(file)},
                 in};
    call.literalPathspecs = true;
    call.outputLimit = GitCall::largeOutputLimit;
    return onWorker([runner = m_runner, call = std::move(call)] { return GitParsers::parseBlamePorcelain(text(runner.run(call))); });
}

QFuture<QHash<QString, QString>> GitService::commitSubjects(const QStringList &shas, const QUrl &in)
{
    QByteArray wanted;
    QSet<QString> seen;
    for (const QString &sha : shas) {
        if (GitParsers::isNamedCommitHash(sha) && !seen.contains(sha)) {
            seen.insert(sha);
            wanted += sha.toLatin1() + '\n';
        }
    }
    if (wanted.isEmpty())
        return QtFuture::makeReadyFuture(QHash<QString, QString>());
    // One run for all of them, in the order given, none walked past.
    GitCall call{{QStringLiteral("log"), QStringLiteral("--no-walk=unsorted"), QStringLiteral("--stdin"),
                  QStringLiteral("--format=%H%x1F%s")},
                 in};
    call.standardInput = wanted;
    call.outputLimit = GitCall::largeOutputLimit;
    return onWorker([runner = m_runner, call = std::move(call)] { return GitParsers::parseSubjects(text(runner.run(call))); });
}

QFuture<QString> GitService::runRaw(const QStringList &arguments, const QUrl &in)
{
    // Whatever the caller asks for, as much as a listing may print.
    GitCall call{arguments, in};
    call.outputLimit = GitCall::largeOutputLimit;
    return onWorker([runner = m_runner, call = std::move(call)] { return text(runner.run(call)); });
}

} // namespace Pelk
