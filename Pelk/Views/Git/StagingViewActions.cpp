// The staging view's actions: reading the status and a file's diff, and the whole-file
// operations. Each runs on the main thread and awaits the git service; after every suspension
// it checks that the view still exists and that its result is still wanted.
#include "StagingView.h"

#include "LatestLoad.h"
#include "DiffRowsModel.h"
#include "GitFailureText.h"
#include "StagingFilesModel.h"

#include "Git/GitService.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

QCoro::Task<> StagingView::load()
{
    QPointer<QObject> self(this);
    const quint64 generation = ++m_loadGeneration;
    const quint64 *loads = &m_loadGeneration;
    m_loading = true;
    refresh();
    const QUrl root = m_repoRoot;
    QFuture<QList<GitFileEntry>> status = GitService::shared().status(root);
    // A read that a newer one replaced (a reload after an operation, Refresh) says nothing.
    std::optional<LoadOutcome<QList<GitFileEntry>>> outcome = co_await latestLoad(self, loads, generation, status);
    if (!outcome)
        co_return;
    if (outcome->failure) {
        m_error = gitFailureText(outcome->failure); // the lists keep what they had, behind the error
    } else {
        m_files->setEntries(std::move(outcome->value));
        m_error.reset();
        showSelectionInList();
    }
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

QCoro::Task<> StagingView::loadDiff(std::optional<QUrl> url)
{
    QPointer<StagingView> self(this);
    const quint64 generation = ++m_diffGeneration;
    if (!url) {
        m_diffText.clear();
        m_diffUnavailable.reset();
        m_diffRows->setDiff(m_diffText);
        m_loadingDiff = false;
        refresh();
        Q_EMIT diffLoadFinished();
        co_return;
    }
    m_loadingDiff = true;
    refresh();
    const bool staged = m_files->isStaged(*url);
    const QUrl root = m_repoRoot;
    const std::optional<QUrl> file = url;
    QFuture<QByteArray> diff = GitService::shared().diffBytes(file, staged, root);
    QByteArray text;
    std::optional<QString> unavailable;
    try {
        text = co_await WorkPool::joining(diff);
    } catch (const GitError &error) {
        // No diff to show; the panel says so, and why when git would have had to fetch.
        if (error.kind() == GitError::Kind::objectNotInClone)
            unavailable = error.message();
    } catch (...) {
        qCInfo(lcGit) << "the staging view's diff unread:" << droppedFailure();
        text.clear(); // no diff to show; the panel says so
    }
    if (!self)
        co_return;
    // Only the newest read shows: a slow diff of an earlier selection never replaces the
    // selected file's, whose spinner stays until its own text arrives.
    if (generation == m_diffGeneration) {
        // The same text again (the selected file after another file's operation) keeps the
        // rows where they are scrolled.
        if (text != m_diffRows->raw())
            m_diffRows->setDiff(text);
        m_diffText = std::move(text);
        m_diffUnavailable = std::move(unavailable);
        m_loadingDiff = false;
        refresh();
    }
    Q_EMIT diffLoadFinished();
}

QCoro::Task<> StagingView::runOp(Operation operation, QUrl url)
{
    QPointer<StagingView> self(this);
    ++m_inFlight;
    refresh();
    const QList<QUrl> files{url};
    const QUrl root = m_repoRoot;
    GitService &git = GitService::shared();
    QFuture<void> running = operation == Operation::stage     ? git.stage(files, root)
                          : operation == Operation::unstage ? git.unstage(files, root)
                                                            : git.discard(files, root);
    std::exception_ptr failure;
    try {
        co_await WorkPool::joining(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the sheet closed: the operation is done, nothing is left to show
    if (failure) {
        // Nothing is read again, so the error stands in place of the lists until a read succeeds.
        m_error = gitFailureText(failure);
    } else {
        QCoro::Task<> reading = load();
        co_await reading;
        if (!self)
            co_return;
        const std::optional<QUrl> selected = m_selection;
        QCoro::Task<> diffing = loadDiff(selected);
        co_await diffing;
        if (!self)
            co_return;
    }
    --m_inFlight;
    refresh();
}

} // namespace Pelk
