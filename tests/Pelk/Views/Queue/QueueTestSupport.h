#pragma once

#include "Models/Queue/QueueViewModel.h"

#include "Transfers/TransferJob.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <functional>

namespace PelkTest {

// A pulse timer that only moves when the test says so.
class ManualPulseTimer : public Pelk::QueueViewModel::PulseTimer
{
public:
    struct State
    {
        int starts = 0;
        int lastInterval = 0;
        std::function<void()> pending;
    };
    explicit ManualPulseTimer(State &state) : m_state(state) {}
    void start(int milliseconds, std::function<void()> fire) override
    {
        ++m_state.starts;
        m_state.lastInterval = milliseconds;
        m_state.pending = std::move(fire);
    }
    void stop() override { m_state.pending = {}; }

private:
    State &m_state;
};

inline void firePulse(ManualPulseTimer::State &state)
{
    if (auto fire = std::exchange(state.pending, {}))
        fire();
}

// A job in a given state, as the queue would publish it.
inline Pelk::TransferJob job(Pelk::TransferStatus status, qint64 done = 0, std::optional<qint64> total = std::nullopt,
                             Pelk::TransferKind kind = Pelk::TransferKind::copy,
                             const QString &source = QStringLiteral("/data/in/report.pdf"),
                             const QString &destination = QStringLiteral("/data/out/report.pdf"))
{
    Pelk::TransferJob job = Pelk::TransferJob::make(kind, QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination));
    job.status = std::move(status);
    job.bytesTransferred = done;
    job.bytesTotal = total;
    if (job.status.kind() == Pelk::TransferStatus::Kind::failed)
        job.error = job.status.error();
    return job;
}

// Waits for the queue's first list (its current one), so that lists a test hands in are not
// replaced by it afterwards.
inline bool waitForFirstList(Pelk::QueueViewModel &vm)
{
    return QTest::qWaitFor([&vm] { return vm.hasReceivedList(); }, 10000);
}

} // namespace PelkTest
