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
#include <fcntl.h>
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

// How a source file is changed under a transfer, its size kept: "rewritten" (bytes written in
// place, as a program writing into it), "rewritten, time put back" (then its modification time
// set back, as touch -r: only its change time tells), "saved anew" (a new version written
// beside it and renamed over its name with the old time, as editors save: only its inode and
// change time tell).
inline bool changeKeepingSize(const QString &path, const QString &how)
{
    struct stat before;
    if (::lstat(QFile::encodeName(path).constData(), &before) != 0)
        return false;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QByteArray data = patternBytes(before.st_size, 4242);
    if (how == QLatin1String("saved anew")) {
        const QString beside = path + QStringLiteral(".new");
        QFile file(beside);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
        file.close();
        return ::utimensat(AT_FDCWD, QFile::encodeName(beside).constData(), times, 0) == 0
            && ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) == 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(data.left(4096)) < 0)
        return false;
    file.close();
    if (how == QLatin1String("rewritten, time put back"))
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    return true;
}

inline ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace PelkTest
