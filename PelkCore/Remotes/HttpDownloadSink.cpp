/*
 * Queues the chunks of a download body and writes them to a new file on a serial queue. The queued
 * work shares its state with the sink through a shared pointer, so a job still waiting keeps that
 * state alive. The first failure is stored there, later chunks are then skipped, and the owner
 * ends with finish, or with discard to remove the file.
 */
#include "HttpDownloadSink.h"

#include "RemoteDownloadError.h"
#include "RemoteDownloadLimit.h"
#include "RemotePath.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"

#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

HttpDownloadSink::HttpDownloadSink(QString path, bool makeFolders, bool boundByRoom)
    : m_state(std::make_shared<State>()), m_queue(QStringLiteral("http-download"))
{
    m_state->path = std::move(path);
    m_state->makeFolders = makeFolders;
    m_state->boundByRoom = boundByRoom;
}

bool HttpDownloadSink::failed() const
{
    return m_state->hasFailed();
}

void HttpDownloadSink::write(QByteArray chunk)
{
    // Raised before the job is queued, so the caller's next look at pendingBytes already counts
    // this chunk. The job lowers it even when the write failed or was skipped.
    m_state->pending += chunk.size();
    m_queue.post([state = m_state, chunk = std::move(chunk)] {
        try {
            if (!state->hasFailed())
                state->take(chunk);
        } catch (...) {
            state->fail(std::current_exception());
        }
        state->pending -= chunk.size();
    });
}

QFuture<void> HttpDownloadSink::finish()
{
    return m_queue.run([state = m_state] {
        // Queued behind the writes, so an earlier failure is known by now and stops the file from
        // being completed. Opening here gives an empty body its empty file.
        state->rethrowFailure();
        state->openIfNeeded();
        if (::fsync(state->fd.get()) != 0 || state->fd.closeChecked() != 0)
            throw FileSystemError::fromErrno(state->path, FileSystemError::Operation::Write);
    });
}

QFuture<void> HttpDownloadSink::discard()
{
    return m_queue.run([state = m_state] {
        // If the exclusive open failed because the path was taken, created is still false and the
        // file already there is left alone.
        if (state->fd.isValid() || state->created) {
            state->fd.reset();
            ::unlink(FileNameCodec::encode(state->path).constData());
        }
    });
}

void HttpDownloadSink::State::openIfNeeded()
{
    if (created)
        return;
    if (makeFolders)
        RemotePath::makeParentFolders(path);
    const int made = ::open(FileNameCodec::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Create);
    fd.reset(made);
    // Set before the room is measured, so that discard still removes the file if that throws.
    created = true;
    if (boundByRoom)
        room = RemoteDownloadLimit::roomOf(made);
}

void HttpDownloadSink::State::take(const QByteArray &chunk)
{
    openIfNeeded();
    // With room for 1000 bytes and 900 written, a chunk of 200 would make 1100, so it is refused
    // whole.
    if (boundByRoom && written + chunk.size() > room)
        throw RemoteDownloadError::pastFreeSpace(room);
    FileOps::writeAll(fd.get(), chunk, path);
    written += chunk.size();
}

bool HttpDownloadSink::State::hasFailed() const
{
    std::lock_guard lock(mutex);
    return bool(error);
}

void HttpDownloadSink::State::fail(std::exception_ptr failure)
{
    std::lock_guard lock(mutex);
    if (!error)
        error = std::move(failure);
}

void HttpDownloadSink::State::rethrowFailure() const
{
    std::lock_guard lock(mutex);
    if (error)
        std::rethrow_exception(error);
}

} // namespace Pelk
