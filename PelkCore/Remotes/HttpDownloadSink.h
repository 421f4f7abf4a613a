#pragma once

#include "Platform/SerialQueue.h"
#include "Platform/UniqueFd.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace Pelk {

// Writes a download body to its file on an I/O thread, in order, so the thread that runs the
// request never waits for the disk. The file is created exclusively on the first write. A body
// of no announced size (`boundByRoom`) may hold what the file's disk has room for when it is
// created (RemoteDownloadLimit::roomOf); a write past it fails with
// RemoteDownloadError::pastFreeSpace and is not made.
class HttpDownloadSink
{
public:
    HttpDownloadSink(QString path, bool makeFolders, bool boundByRoom);

    qint64 pendingBytes() const { return m_state->pending.load(); }
    bool failed() const;

    void write(QByteArray chunk);
    // Creates the file if nothing was written, syncs and closes it; throws the first failure.
    QFuture<void> finish();
    // Removes what was written (only ever a file this sink created).
    QFuture<void> discard();
    void rethrowFailure() const { m_state->rethrowFailure(); }

private:
    struct State
    {
        QString path;
        bool makeFolders = false;
        bool boundByRoom = false;
        qint64 room = 0;
        qint64 written = 0;
        UniqueFd fd;
        bool created = false;
        std::atomic<qint64> pending{0};
        mutable std::mutex mutex;
        std::exception_ptr error;

        void openIfNeeded();
        void take(const QByteArray &chunk);
        bool hasFailed() const;
        void fail(std::exception_ptr failure);
        void rethrowFailure() const;
    };

    std::shared_ptr<State> m_state;
    SerialQueue m_queue;
};

} // namespace Pelk
