// What the commit details fetch: the commit's files and one file's diff (git through the small
// process runner) and the AI explanation. Each runs on the main thread; after every suspension
// it checks that the view still exists and that its result is still the one wanted.
#include "CommitDetailView.h"

#include "LatestLoad.h"
#include "DiffView.h"

#include "AI/AISummariser.h"
#include "Models/AI/AIPreferences.h"
#include "Platform/FileNameCodec.h"

#include <QScopeGuard>

namespace Pelk {

namespace {

using Kind = SubprocessUtil::Result::Kind;

// Paths as git printed them with -z: NUL after each, nothing quoted.
QStringList pathsOf(const QByteArray &output)
{
    QStringList paths;
    for (const QByteArray &piece : output.split('\0')) {
        if (!piece.isEmpty())
            paths << FileNameCodec::decode(piece);
    }
    return paths;
}

GitCall showCall(const QUrl &root, QStringList arguments, const QString &sha)
{
    // Showing a commit runs nothing the repository names: no signature checker, no filter.
    GitCall call{QStringList{QStringLiteral("show"), QStringLiteral("--no-show-signature")} + arguments, root};
    call.readOnly = true;
    call.endOfOptionsAt = int(call.arguments.size()); // the hash is never read as an option
    call.arguments << sha;
    call.literalPathspecs = true;
    call.outputLimit = GitCall::largeOutputLimit;
    return call;
}

} // namespace

QCoro::Task<> CommitDetailView::loadFiles()
{
    QPointer<QObject> self(this);
    const quint64 generation = ++m_filesGeneration;
    const quint64 *loads = &m_filesGeneration;
    m_loadingFiles = true;
    refresh();
    GitCall call = showCall(m_repoRoot, {QStringLiteral("-z"), QStringLiteral("--name-only"), QStringLiteral("--pretty=format:")},
                            m_commit.sha);
    QCoro::Task<SubprocessUtil::Result> running = SubprocessUtil::runGit(std::move(call), m_gitTimeLimit);
    const std::optional<LoadOutcome<SubprocessUtil::Result>> outcome =
        co_await latestLoad(self, loads, generation, std::move(running));
    if (!outcome)
        co_return;
    const SubprocessUtil::Result &result = outcome->value; // runGit reports its failures in the result
    switch (result.kind) {
    case Kind::success:
        if (result.value.exitCode == 0) {
            m_changedFiles = pathsOf(result.value.standardOutputBytes);
            m_error.reset();
        } else {
            const QString text = result.value.standardError();
            m_error = text.isEmpty() ? QStringLiteral("git show failed") : text;
            m_changedFiles.clear();
        }
        break;
    case Kind::timedOut:
        m_error = GitError::timedOut(QStringLiteral("show"), qRound64(m_gitTimeLimit * 1000)).message();
        m_changedFiles.clear();
        break;
    case Kind::spawnFailed:
        m_error = result.error.message; // the files listed before stay
        break;
    }
    m_loadingFiles = false;
    showFiles();
    refresh();
    Q_EMIT filesLoaded();
}

QCoro::Task<> CommitDetailView::loadDiff(std::optional<QString> path)
{
    QPointer<CommitDetailView> self(this);
    const quint64 generation = ++m_diffGeneration;
    ++m_diffLoadsRunning;
    const auto ended = qScopeGuard([self] {
        if (self)
            --self->m_diffLoadsRunning;
    });
    m_diffUnavailable.reset();
    if (!path) {
        m_diffText.clear();
        refresh();
        co_return;
    }
    m_loadingDiff = true;
    refresh();
    GitCall call = showCall(m_repoRoot, {QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")},
                            m_commit.sha);
    call.arguments << QStringLiteral("--") << *path;
    QCoro::Task<SubprocessUtil::Result> running = SubprocessUtil::runGit(std::move(call), m_gitTimeLimit);
    const SubprocessUtil::Result result = co_await running;
    // A late answer for a file picked before never replaces the one picked now.
    if (!self || generation != m_diffGeneration)
        co_return;
    // Failures are silent: the "No diff" panel says enough; but an object this clone lacks is
    // told, since a plain git would have fetched it, and so is a diff git could not make in
    // its time.
    m_diffText = result.kind == Kind::success && result.value.exitCode == 0 ? result.value.standardOutputBytes : QByteArray();
    if (result.kind == Kind::timedOut)
        m_diffUnavailable =
            GitError::timedOut(QStringLiteral("show"), qRound64(m_gitTimeLimit * 1000)).aboutPath(FileNameCodec::display(*path)).message();
    if (result.kind == Kind::success && result.value.exitCode != 0) {
        const QString said = result.value.standardError();
        if (const std::optional<QString> object = GitRunner::missingObject(said))
            m_diffUnavailable = GitError::objectNotInClone(QStringLiteral("show"), result.value.exitCode, said, *object)
                                    .aboutPath(FileNameCodec::display(*path))
                                    .message();
    }
    m_loadingDiff = false;
    if (!m_diffText.isEmpty()) {
        m_diffView->setComparedSides(m_commit.sha.left(8) + QStringLiteral(" ↔ parent"));
        m_diffView->setSource(m_repoRoot, fileURL(*path), false, m_diffText);
    }
    refresh();
    Q_EMIT diffLoaded();
}

QCoro::Task<> CommitDetailView::runExplainCommit()
{
    QPointer<CommitDetailView> self(this);
    const std::shared_ptr<AISummariser> summariser = m_ai->summariser();
    if (!summariser) {
        m_aiSummaryError = QStringLiteral("AI provider not configured.");
        refreshAI();
        Q_EMIT explanationEnded();
        co_return;
    }
    m_aiSummaryError.reset();
    m_aiSummary.reset();
    m_aiSummaryLoading = true;
    refreshAI();
    AITextStream stream = summariser->streamSummariseCommit(m_commit.subject, m_commit.body.value_or(QString()),
                                                            statsText(m_changedFiles.size()));
    for (;;) {
        QCoro::Task<std::optional<AITextEvent>> next = stream.next();
        std::optional<AITextEvent> event = co_await next;
        if (!self)
            co_return; // dropping the stream tells the provider to stop
        if (!event)
            break;
        if (event->isFailure()) {
            m_aiSummaryError = event->errorMessage(); // the text received so far stays
            break;
        }
        m_aiSummary = m_aiSummary.value_or(QString()) + event->value.value_or(QString());
        refreshAI();
    }
    if (m_aiSummary && m_aiSummary->isEmpty())
        m_aiSummary.reset(); // nothing arrived: back to the button
    m_aiSummaryLoading = false;
    refreshAI();
    Q_EMIT explanationEnded();
}

} // namespace Pelk
