/*
 * Runs one background thread that calls syncfs on the folder's file system at a fixed interval
 * until the destructor sets the stop flag under the mutex, wakes the thread and joins it.
 */
#include "WriteAhead.h"

#include "FileNameCodec.h"

#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace Pelk {

WriteAhead::WriteAhead(const QString &folder)
    : m_folder(::open(FileNameCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_folder.isValid())
        m_thread = std::thread([this] { run(); });
}

WriteAhead::~WriteAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int WriteAhead::passes() const
{
    const std::lock_guard lock(m_mutex);
    return m_passes;
}

void WriteAhead::run()
{
    ::pthread_setname_np(::pthread_self(), "pelk.writeahead");
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_stop; })) {
        // The mutex is let go during the sync, so passes() never has to wait for the disk.
        lock.unlock();
        // A failure here is the final sync's to report.
        ::syncfs(m_folder.get());
        lock.lock();
        ++m_passes;
    }
}

} // namespace Pelk
