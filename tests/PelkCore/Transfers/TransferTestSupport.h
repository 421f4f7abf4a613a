#pragma once

#include "Transfers/TransferQueue.h"

#include "Platform/BlockingWait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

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
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 16);
    }
    return data;
}

inline ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace PelkTest
