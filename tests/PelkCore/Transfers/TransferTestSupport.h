#pragma once

#include "Transfers/TransferQueue.h"

#include "Platform/BlockingWait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace PelkTest {

inline const Pelk::TransferJob *findJob(const QList<Pelk::TransferJob> &jobs, const QUuid &id)
{
    for (const auto &job : jobs) {
        if (job.id == id)
            return &job;
    }
    return nullptr;
}

// Polls the queue's list until pred holds or the time is up; returns the last list seen.
inline QList<Pelk::TransferJob> waitForJobs(Pelk::TransferQueue &queue,
                                            const std::function<bool(const QList<Pelk::TransferJob> &)> &pred,
                                            int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        auto jobs = Pelk::blockingWait(queue.jobs());
        if (pred(jobs) || timer.elapsed() > timeoutMs)
            return jobs;
        QThread::msleep(5);
    }
}

inline QList<Pelk::TransferJob> waitUntilAllFinal(Pelk::TransferQueue &queue, int timeoutMs = 60000)
{
    return waitForJobs(queue, [](const QList<Pelk::TransferJob> &jobs) {
        return std::all_of(jobs.begin(), jobs.end(), [](const Pelk::TransferJob &job) { return job.status.isFinal(); });
    }, timeoutMs);
}

inline Pelk::TransferStatus::Kind statusOf(Pelk::TransferQueue &queue, const QUuid &id)
{
    const auto jobs = Pelk::blockingWait(queue.jobs());
    const auto *job = findJob(jobs, id);
    return job ? job->status.kind() : Pelk::TransferStatus::Kind::queued;
}

// Waits until the job is in a final state and returns it.
inline Pelk::TransferJob waitForFinal(Pelk::TransferQueue &queue, const QUuid &id, int timeoutMs = 60000)
{
    const auto jobs = waitForJobs(queue, [&](const auto &list) {
        const auto *job = findJob(list, id);
        return job && job->status.isFinal();
    }, timeoutMs);
    const auto *job = findJob(jobs, id);
    return job ? *job : Pelk::TransferJob();
}

inline Pelk::TransferJob runJob(Pelk::TransferQueue &queue, const Pelk::TransferJob &job)
{
    Pelk::blockingWait(queue.enqueue(job));
    return waitForFinal(queue, job.id);
}

inline QByteArray patternBytes(qint64 size, int seed = 7)
{
    QByteArray data(size, Qt::Uninitialized);
    char *out = data.data();
    quint64 x = quint64(seed) * 0x9E3779B97F4A7C15ull + 1;
    for (qint64 i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(out + i, &x, size_t(std::min<qint64>(8, size - i)));
    }
    return data;
}

inline ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace PelkTest
