/*
 * Turns the job lists streamed from the queue into state and signals for the views, and turns user
 * actions into calls on the queue. The constructor starts observe(), which passes each list to
 * receive(); that drops the hidden jobs, replaces m_jobs and decides which signals, pulse and
 * notices follow. The counts, filters and overall progress are computed from m_jobs on demand, so
 * they agree with the list last stored. Commands run as coroutines that nobody waits for, and
 * their effect on jobs comes back through a later list.
 */
#include "QueueViewModel.h"

#include "QueueTexts.h"


#include "Transfers/TransferQueue.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Pelk {

namespace {

using Kind = TransferStatus::Kind;

// A start replaces the earlier callback as well as the earlier interval. Stopping alone leaves the
// last callback connected, which does no harm because a stopped timer does not fire.
class QTimerPulse : public QueueViewModel::PulseTimer
{
public:
    QTimerPulse() { m_timer.setSingleShot(true); }
    void start(int milliseconds, std::function<void()> fire) override
    {
        m_timer.stop();
        // Without this each restart would add one more connection, and a single timeout would then
        // call every callback ever given.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
        m_timer.start(milliseconds);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

bool isFinished(const TransferJob &job)
{
    return job.status.isFinal();
}

} // namespace

QList<QueueViewModel::Filter> QueueViewModel::allFilters()
{
    return {Filter::all, Filter::active, Filter::completed, Filter::failed};
}

QString QueueViewModel::rawValue(Filter filter)
{
    switch (filter) {
    case Filter::all: return QStringLiteral("all");
    case Filter::active: return QStringLiteral("active");
    case Filter::completed: return QStringLiteral("completed");
    case Filter::failed: return QStringLiteral("failed");
    }
    return {};
}

// Searches allFilters(), so a new filter has to be added to that list as well as to rawValue()
// before its text can be read back. The comparison is case-sensitive: "all" is found, "All" gives
// none.
std::optional<QueueViewModel::Filter> QueueViewModel::filterFromRawValue(const QString &raw)
{
    for (Filter filter : allFilters()) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

QueueViewModel::QueueViewModel(TransferQueue &queue, std::unique_ptr<PulseTimer> pulseTimer, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_pulseTimer(pulseTimer ? std::move(pulseTimer) : std::make_unique<QTimerPulse>())
{
    // Set up before observe() runs, because a QCoro task starts at once and a list that is already
    // available could reach receive() inside this constructor.
    m_skipNotice.setSingleShot(true);
    m_skipNotice.setInterval(skipNoticeDelayMs);
    connect(&m_skipNotice, &QTimer::timeout, this, &QueueViewModel::announceUndone);
    observe();
}

QueueViewModel::~QueueViewModel()
{
    // The observer sees the end of the stream and finds the model gone.
    m_stopObserving.cancel();
    m_pulseTimer->stop();
}

QCoro::Task<> QueueViewModel::observe()
{
    // The coroutine can resume after the model has been destroyed, so after each co_await it
    // checks this pointer before touching a member. The stream is a local and lives in the
    // coroutine's own frame, not in the model.
    QPointer<QueueViewModel> self(this);
    AsyncStream<QList<TransferJob>> stream = m_queue.observe();
    m_stopObserving = stream.canceller();
    while (true) {
        std::optional<QList<TransferJob>> list = co_await stream.next();
        if (!list || !self)
            co_return;
        // Set before receive() so that slots run by its signals already see that a list has come.
        self->m_hasReceivedList = true;
        self->receive(*list);
    }
}

// Compares the list with what earlier ones left in m_finalIds and m_lastCompletedCount. The new
// m_jobs is stored before any signal goes out, so slots that read the counts get the new ones.
void QueueViewModel::receive(const QList<TransferJob> &published)
{
    // Counts hidden jobs too, so that clearing does not lower the number the next list is compared
    // with. With three completed jobs cleared and a fourth finishing, the count goes from 3 to 4
    // and pulses; counting only shown jobs would compare 3 with 1 and miss it.
    int completed = 0;
    bool newlyFinished = false;
    const bool firstList = !std::exchange(m_receivedAny, true);
    QList<TransferJob> shown;
    shown.reserve(published.size());
    for (const TransferJob &job : published) {
        if (job.status.kind() == Kind::completed)
            ++completed;
        // A job stays in the published lists after it ends, so its id is remembered and the finish
        // counts once, however many lists repeat it.
        if (isFinished(job) && !m_finalIds.contains(job.id)) {
            m_finalIds.insert(job.id);
            newlyFinished = true;
            // Skips and failures that happened before this model watched were told by no one:
            // only new ones. A job the user cancelled failed by no fault to tell of.
            if (job.status.kind() == Kind::skipped && !firstList)
                m_unannouncedSkips.push_back(job);
            else if (job.status.kind() == Kind::failed && !firstList && !QueueTexts::failureReason(job).isEmpty())
                m_unannouncedFailures.push_back(job);
        } else if (!isFinished(job)) {
            // A job that has left its final state is forgotten here, so that its next finish is
            // noticed as a new one.
            m_finalIds.remove(job.id);
        }
        if (!m_hiddenIds.contains(job.id))
            shown.push_back(job);
    }
    const int previous = std::exchange(m_lastCompletedCount, completed);
    m_jobs = std::move(shown);
    Q_EMIT jobsChanged();
    if (previous < completed)
        triggerCompletePulse();
    if (newlyFinished)
        Q_EMIT jobsFinished();
    // Skips and failures of one batch are told together: once nothing is active, or shortly
    // after the first.
    if (!m_unannouncedSkips.isEmpty() || !m_unannouncedFailures.isEmpty()) {
        // Uses the m_jobs stored above. A running notice timer is not restarted by later entries:
        // with a skip at 0 ms and a failure at 300 ms while other jobs run, both are told at 500
        // ms.
        if (activeCount() == 0)
            announceUndone();
        else if (!m_skipNotice.isActive())
            m_skipNotice.start();
    }
}

// Reached from the timer or straight from receive(), so it stops the timer to avoid a second call
// for the same batch. Both lists are emptied before the signal, so a slot that leads back into
// receive() can't announce the same jobs again.
void QueueViewModel::announceUndone()
{
    m_skipNotice.stop();
    const QList<TransferJob> skipped = std::exchange(m_unannouncedSkips, {});
    const QList<TransferJob> failed = std::exchange(m_unannouncedFailures, {});
    if (!skipped.isEmpty() || !failed.isEmpty())
        Q_EMIT jobsEndedUndone(skipped, failed);
}

int QueueViewModel::skippedCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const TransferJob &job) { return job.status.kind() == Kind::skipped; }));
}

bool QueueViewModel::isActive(const TransferJob &job)
{
    return job.status.isLive();
}

bool QueueViewModel::keeps(Filter filter, const TransferJob &job)
{
    switch (filter) {
    case Filter::all: return true;
    case Filter::active: return isActive(job);
    case Filter::completed: return job.status.kind() == Kind::completed;
    case Filter::failed: return hasFailed(job.status);
    }
    return false;
}

// A cancel is stored as a failure with a particular error, so both the kind and the error are
// looked at. A failed status without an error counts as a real failure in hasFailed().
bool QueueViewModel::wasCancelled(const TransferStatus &status)
{
    return status.kind() == Kind::failed && status.error() && status.error()->kind() == TransferError::Kind::cancelled;
}

bool QueueViewModel::hasFailed(const TransferStatus &status)
{
    return status.kind() == Kind::failed && !wasCancelled(status);
}

int QueueViewModel::activeCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), isActive));
}

int QueueViewModel::completedCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const TransferJob &job) { return job.status.kind() == Kind::completed; }));
}

int QueueViewModel::failedCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const TransferJob &job) { return hasFailed(job.status); }));
}

int QueueViewModel::cancelledCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const TransferJob &job) { return wasCancelled(job.status); }));
}

bool QueueViewModel::hasFinishedJobs() const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), isFinished);
}

bool QueueViewModel::hasPausedJobs() const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [](const TransferJob &job) { return job.status.kind() == Kind::paused; });
}

int QueueViewModel::runningCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const TransferJob &job) { return job.status.kind() == Kind::running; }));
}

int QueueViewModel::restoredCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const TransferJob &job) { return job.restored && job.status.isLive(); }));
}

// Applies the test of restoredCount() plus one more flag, so the result never exceeds that count.
int QueueViewModel::interruptedCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(),
                             [](const TransferJob &job) { return job.restored && job.interrupted && job.status.isLive(); }));
}

// Weighs jobs by size rather than averaging their fractions: 25 of 100 bytes and 50 of 300 give 75
// / 400 = 0.1875, which percent() shows as 19. With no total known the result is 0, which also
// avoids a division by zero.
double QueueViewModel::totalProgress(const QList<TransferJob> &jobs)
{
    qint64 done = 0;
    qint64 total = 0;
    for (const TransferJob &job : jobs) {
        done += bytesDone(job);
        total += job.bytesTotal.value_or(0);
    }
    if (total <= 0)
        return 0.0;
    // A job of unknown size adds its done bytes but nothing to the total, so the quotient can pass
    // 1: 50 of 100 plus 80 of unknown size is 130 / 100, capped to 1.
    return std::min(1.0, double(done) / double(total));
}

qint64 QueueViewModel::bytesDone(const TransferJob &job)
{
    // A restored move in this phase may carry a count of 0 with a total of 500; it then counts as
    // 500. The larger of the two is taken, so a count above the total is not reduced.
    if (job.kind == TransferKind::move && job.phase == TransferPhase::removingSource && job.bytesTotal)
        return std::max(job.bytesTransferred, *job.bytesTotal);
    return job.bytesTransferred;
}

double QueueViewModel::totalProgress() const
{
    return totalProgress(m_jobs);
}

int QueueViewModel::percent(double fraction)
{
    return int(std::round(fraction * 100.0));
}

QList<TransferJob> QueueViewModel::filteredJobs(Filter filter) const
{
    QList<TransferJob> kept;
    for (const TransferJob &job : m_jobs) {
        if (keeps(filter, job))
            kept.push_back(job);
    }
    return kept;
}

QList<QUuid> QueueViewModel::idsWhere(const std::function<bool(const TransferJob &)> &test) const
{
    QList<QUuid> ids;
    for (const TransferJob &job : m_jobs) {
        if (test(job))
            ids.push_back(job.id);
    }
    return ids;
}

// Takes the ids by value because the coroutine outlives the caller's list. The operations go out
// one after another, each waited for before the next, and after the first wait only locals are
// used, since the model may be gone by then.
QCoro::Task<> QueueViewModel::send(Operation operation, QList<QUuid> ids)
{
    // The queue outlives the model's commands: it belongs to the core services.
    TransferQueue *queue = &m_queue;
    for (const QUuid &id : ids) {
        QFuture<void> done = operation == Operation::pause    ? queue->pause(id)
                             : operation == Operation::resume ? queue->resume(id)
                                                              : queue->cancel(id);
        co_await WorkPool::joining(done);
    }
}

void QueueViewModel::pause(const QUuid &id)
{
    send(Operation::pause, {id});
}

void QueueViewModel::resume(const QUuid &id)
{
    send(Operation::resume, {id});
}

void QueueViewModel::cancel(const QUuid &id)
{
    send(Operation::cancel, {id});
}

void QueueViewModel::pauseAll()
{
    // The ids are a snapshot: a job that enters the queue while the pauses are being sent is not
    // among them.
    const QList<QUuid> ids = idsWhere([](const TransferJob &job) {
        return job.status.kind() == Kind::queued || job.status.kind() == Kind::running;
    });
    send(Operation::pause, ids);
}

void QueueViewModel::resumeAll()
{
    // A job brought back from the file waits for the queue's first pass, which any resume is.
    const QList<QUuid> ids = idsWhere([](const TransferJob &job) {
        return job.status.kind() == Kind::paused || (job.restored && job.status.kind() == Kind::queued);
    });
    send(Operation::resume, ids);
}

void QueueViewModel::cancelAll()
{
    send(Operation::cancel, idsWhere(isActive));
}

// The queue keeps publishing these jobs, so their ids are remembered and receive() leaves them out
// of later lists. With nothing finished there is no signal.
void QueueViewModel::clearCompleted()
{
    const QList<QUuid> finished = idsWhere(isFinished);
    if (finished.isEmpty())
        return;
    for (const QUuid &id : finished)
        m_hiddenIds.insert(id);
    m_jobs.removeIf([this](const TransferJob &job) { return m_hiddenIds.contains(job.id); });
    Q_EMIT jobsChanged();
}

QCoro::Task<> QueueViewModel::sendConcurrency(int n)
{
    QFuture<void> done = m_queue.setConcurrency(n);
    co_await WorkPool::joining(done);
}

QCoro::Task<> QueueViewModel::sendBandwidthLimit(std::optional<qint64> bytesPerSecond)
{
    QFuture<void> done = m_queue.setBandwidthLimit(bytesPerSecond);
    co_await WorkPool::joining(done);
}

// The signal follows only a real change, but the value is sent each time, even when it equals the
// one kept here. 12 becomes 8 and 0 becomes 1.
void QueueViewModel::setConcurrency(int n)
{
    const int clamped = std::clamp(n, minConcurrency, maxConcurrency);
    if (clamped != m_concurrency) {
        m_concurrency = clamped;
        Q_EMIT concurrencyChanged();
    }
    sendConcurrency(clamped);
}

void QueueViewModel::setBandwidthLimit(std::optional<qint64> bytesPerSecond)
{
    if (bytesPerSecond != m_bandwidthLimitBps) {
        m_bandwidthLimitBps = bytesPerSecond;
        Q_EMIT bandwidthLimitChanged();
    }
    sendBandwidthLimit(bytesPerSecond);
}

void QueueViewModel::setPulse(bool on)
{
    if (m_justCompletedPulse == on)
        return;
    m_justCompletedPulse = on;
    Q_EMIT justCompletedPulseChanged();
}

// The flag stays on until the interval after the latest completion.
void QueueViewModel::triggerCompletePulse()
{
    // A completion during a pulse restarts the interval: with completions at 0 and 800 ms the flag
    // goes off at 2000 ms. setPulse() ignores the repeated on, so views get one change signal each
    // way.
    m_pulseTimer->stop();
    setPulse(true);
    QPointer<QueueViewModel> self(this);
    m_pulseTimer->start(pulseMilliseconds, [self] {
        if (self)
            self->setPulse(false);
    });
}

} // namespace Pelk
