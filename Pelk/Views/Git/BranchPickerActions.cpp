// What the branch picker runs: the list, a switch, a new branch and a delete. Each runs on the
// main thread and checks after every suspension that the picker still exists (a popover
// closes under it).
#include "BranchPicker.h"

#include "GitFailureText.h"
#include "SubprocessUtil.h"

#include "Git/GitService.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

// Reads the current branch and then the list, one after the other. If the second read fails,
// m_current is already new while m_branches still holds the earlier names; m_listFailed then puts
// the sentence in place of the list. Success and failure both reach the lines after the catch, so
// the spinner ends and settled() is sent either way, unless the picker is gone.
QCoro::Task<> BranchPicker::load()
{
    QPointer<BranchPicker> self(this);
    m_loading = true;
    refresh();
    const QUrl root = m_repoRoot;
    try {
        QFuture<std::optional<QString>> reading = m_git.currentBranch(root);
        std::optional<QString> current = co_await WorkPool::joining(reading);
        if (!self)
            co_return;
        m_current = std::move(current);
        QFuture<QStringList> listing = m_git.branches(root);
        QStringList branches = co_await WorkPool::joining(listing);
        if (!self)
            co_return;
        m_branches = std::move(branches);
        m_error.reset();
        m_listFailed = false;
    } catch (...) {
        if (!self)
            co_return;
        m_error = failureSentence(std::current_exception());
        m_listFailed = true;
    }
    m_loading = false;
    showRows();
    refresh();
    Q_EMIT settled();
}

// Takes the name by value, because the coroutine outlives its first suspension and a reference
// could dangle. The exception is carried out of the handler in `failure`, since C++ allows no
// co_await inside a catch block and finishChange has to be awaited.
QCoro::Task<> BranchPicker::switchTo(QString name)
{
    QPointer<BranchPicker> self(this);
    m_inFlight = true;
    refresh();
    std::exception_ptr failure;
    try {
        QFuture<void> switching = m_git.switchBranch(name, m_repoRoot);
        co_await WorkPool::joining(switching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    QCoro::Task<> finishing = finishChange(failure);
    co_await std::move(finishing);
}

// Creates the branch and then switches to it, in one try block: when the switch fails, the new
// branch stays and the failure is shown. A name of blanks alone returns before m_inFlight is set
// and sends no settled().
QCoro::Task<> BranchPicker::create(QString from)
{
    QPointer<BranchPicker> self(this);
    const QString name = trimmedOfBlanks(m_newBranchName);
    if (name.isEmpty())
        co_return;
    m_inFlight = true;
    refresh();
    std::exception_ptr failure;
    try {
        const std::optional<QString> start = from;
        QFuture<void> creating = m_git.createBranch(name, start, m_repoRoot);
        co_await WorkPool::joining(creating);
        QFuture<void> switching = m_git.switchBranch(name, m_repoRoot);
        co_await WorkPool::joining(switching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    QCoro::Task<> finishing = finishChange(failure);
    co_await std::move(finishing);
}

// The end of a switch or create: git's words on failure; on success the list left behind an
// earlier failure comes back, then the completion (which may close the picker).
QCoro::Task<> BranchPicker::finishChange(std::exception_ptr failure)
{
    QPointer<BranchPicker> self(this);
    if (failure) {
        m_error = gitFailureText(failure);
        finishOperation();
        co_return;
    }
    // m_error can still hold an earlier failure here; a load that succeeds clears it and
    // m_listFailed.
    if (m_error) {
        QCoro::Task<> reloading = load();
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    // The completion may destroy the picker and m_onComplete with it, so a copy in the coroutine's
    // frame is what runs.
    const std::function<void()> complete = m_onComplete;
    if (complete)
        complete();
    if (self)
        finishOperation();
}

QCoro::Task<> BranchPicker::deleteBranch(QString name, bool force)
{
    QPointer<BranchPicker> self(this);
    m_inFlight = true;
    refresh();
    GitCall call{{QStringLiteral("branch"), force ? QStringLiteral("-D") : QStringLiteral("-d"), name}, m_repoRoot};
    // Index 2 lies just before the name, giving "branch -d --end-of-options topic".
    call.endOfOptionsAt = 2;
    QCoro::Task<SubprocessUtil::Result> running = SubprocessUtil::runGit(std::move(call), m_gitTimeLimit);
    const SubprocessUtil::Result result = co_await running;
    if (!self)
        co_return;
    using Kind = SubprocessUtil::Result::Kind;
    switch (result.kind) {
    case Kind::success:
        if (result.value.exitCode == 0) {
            QCoro::Task<> reloading = load();
            co_await std::move(reloading);
            if (!self)
                co_return;
        } else {
            // A refusal sets only m_error and leaves m_branches and m_listFailed alone, so the
            // list stays in view.
            const QString text = result.value.standardError();
            m_error = text.isEmpty() ? QStringLiteral("delete failed") : text;
        }
        break;
    case Kind::timedOut:
        // The limit is in seconds and the error takes milliseconds: 2.5 becomes 2500.
        m_error = GitError::timedOut(QStringLiteral("branch"), qRound64(m_gitTimeLimit * 1000)).message();
        break;
    case Kind::spawnFailed:
        m_error = result.error.message;
        break;
    }
    finishOperation();
}

} // namespace Pelk
