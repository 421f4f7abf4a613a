#pragma once

#include "Transfers/TransferJob.h"

#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

class TransferQueue;

// The main-thread mirror of a transfer queue, shared by the status strip and the queue panel:
// the job list the queue published last (less the finished jobs the user cleared), the counts
// and overall progress derived from it, a short completion pulse, and the user's commands
// sent back to the queue. Commands return at once; the list changes only when the queue
// publishes the result. Main thread only.
class QueueViewModel : public QObject
{
    Q_OBJECT
public:
    // Which jobs a panel filter keeps; only `all` keeps a skipped or a cancelled job.
    enum class Filter { all, active, completed, failed };
    static QList<Filter> allFilters();
    static QString rawValue(Filter filter);                       // "all", "active", ...
    static std::optional<Filter> filterFromRawValue(const QString &raw); // exactly those four

    // Ends the completion pulse after an interval. The model's own runs on a single-shot
    // QTimer; tests give one they fire by hand.
    class PulseTimer
    {
    public:
        virtual ~PulseTimer() = default;
        // Replaces any earlier start: only the latest fire() is ever called.
        virtual void start(int milliseconds, std::function<void()> fire) = 0;
        virtual void stop() = 0;
    };

    static constexpr int pulseMilliseconds = 1200;
    // Skips and failures of one batch that still runs are told together, this long after the
    // first.
    static constexpr int skipNoticeDelayMs = 500;
    static constexpr int minConcurrency = 1;
    static constexpr int maxConcurrency = 8;

    // The application's model over TransferQueue::shared(), made on first use.
    static QueueViewModel &shared();

    // Starts observing the queue at once; the queue must outlive the model.
    explicit QueueViewModel(TransferQueue &queue, std::unique_ptr<PulseTimer> pulseTimer = {}, QObject *parent = nullptr);
    ~QueueViewModel() override;

    const QList<TransferJob> &jobs() const { return m_jobs; }
    int concurrency() const { return m_concurrency; }
    std::optional<qint64> bandwidthLimitBps() const { return m_bandwidthLimitBps; }
    bool justCompletedPulse() const { return m_justCompletedPulse; }
    // Whether a list has arrived from the queue yet (its first is its current one).
    bool hasReceivedList() const { return m_hasReceivedList; }

    int activeCount() const;
    int completedCount() const;
    // Jobs that failed, less those the user cancelled: a cancel is no failure.
    int failedCount() const;
    int skippedCount() const;
    int cancelledCount() const;
    // Whether any listed job is finished (completed, failed, skipped or cancelled): what
    // "Clear Completed" would hide.
    bool hasFinishedJobs() const;
    bool hasPausedJobs() const;
    // Jobs under way (running), the ones a quit would stop mid-copy.
    int runningCount() const;
    // Jobs the queue brought back from its file that wait for a start (their row's Resume,
    // Resume All), and those of them whose run the end of the last process cut short.
    int restoredCount() const;
    int interruptedCount() const;
    // Bytes done over bytes known across every listed job, finished ones included; 0 to 1.
    double totalProgress() const;
    QList<TransferJob> filteredJobs(Filter filter) const;

    static bool isActive(const TransferJob &job);
    // A job the user cancelled ends as failed(cancelled); it is told apart from a failure.
    static bool wasCancelled(const TransferStatus &status);
    static bool hasFailed(const TransferStatus &status);
    static bool keeps(Filter filter, const TransferJob &job);
    static double totalProgress(const QList<TransferJob> &jobs);
    // The bytes a job has moved so far: all of them for a move whose copy is committed (only
    // its source's removal is left), whose count the queue's file does not keep.
    static qint64 bytesDone(const TransferJob &job);
    // Halves away from zero: 0.125 gives 13.
    static int percent(double fraction);

    void pause(const QUuid &id);
    void resume(const QUuid &id);
    void cancel(const QUuid &id);
    void pauseAll();
    // The paused jobs, and the jobs brought back from the queue's file.
    void resumeAll();
    void cancelAll();
    // Hides the finished jobs from this model for good; the queue is not told.
    void clearCompleted();
    // Clamped to 1...8, kept at once and sent to the queue.
    void setConcurrency(int n);
    // None (or a value the queue treats as none) is unlimited; kept as given and sent.
    void setBandwidthLimit(std::optional<qint64> bytesPerSecond);

    // A list as the queue publishes it. The observer calls it for every list received; a
    // test may hand lists in directly.
    void receive(const QList<TransferJob> &published);

Q_SIGNALS:
    void jobsChanged();
    void concurrencyChanged();
    void bandwidthLimitChanged();
    void justCompletedPulseChanged();
    // Some job reached a final state since the last list: folders it wrote may have changed.
    void jobsFinished();
    // Jobs the queue skipped because their destination existed (its conflict policy, with no
    // one to ask, skips) and jobs that failed (not those the user cancelled): each is told
    // once, a batch together, so the window can say so.
    void jobsEndedUndone(const QList<Pelk::TransferJob> &skipped, const QList<Pelk::TransferJob> &failed);

private:
    enum class Operation { pause, resume, cancel };
    QCoro::Task<> observe();
    QCoro::Task<> send(Operation operation, QList<QUuid> ids);
    QCoro::Task<> sendConcurrency(int n);
    QCoro::Task<> sendBandwidthLimit(std::optional<qint64> bytesPerSecond);
    QList<QUuid> idsWhere(const std::function<bool(const TransferJob &)> &test) const;
    void setPulse(bool on);
    void announceUndone();
    void triggerCompletePulse();

    TransferQueue &m_queue;
    std::unique_ptr<PulseTimer> m_pulseTimer;
    QList<TransferJob> m_jobs;
    int m_concurrency = 4;
    std::optional<qint64> m_bandwidthLimitBps;
    bool m_justCompletedPulse = false;
    bool m_hasReceivedList = false;
    int m_lastCompletedCount = 0;
    QSet<QUuid> m_finalIds; // jobs seen in a final state, to tell new finishes
    QSet<QUuid> m_hiddenIds;
    bool m_receivedAny = false;
    QList<TransferJob> m_unannouncedSkips;
    QList<TransferJob> m_unannouncedFailures;
    QTimer m_skipNotice;
    CancellationSource m_stopObserving;
};

} // namespace Pelk
