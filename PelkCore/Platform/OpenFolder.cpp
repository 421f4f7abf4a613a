#include "OpenFolder.h"

#include <cstddef>

#include <sys/stat.h>

namespace Pelk {

// A record of getdents64 is read as the dirent callers know: on this platform the two are one
// layout.
static_assert(sizeof(ino_t) == sizeof(ino64_t) && offsetof(dirent, d_name) == offsetof(dirent64, d_name)
              && offsetof(dirent, d_type) == offsetof(dirent64, d_type) && offsetof(dirent, d_reclen) == offsetof(dirent64, d_reclen));

OpenFolder::OpenFolder(int descriptor)
{
    if (descriptor < 0) {
        m_error = errno;
        return;
    }
    // What the descriptor names is checked as a DIR would: a folder, or no reading at all.
    struct stat st;
    const int failed = ::fstat(descriptor, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
    if (failed != 0) {
        m_error = failed;
        ::close(descriptor);
        return;
    }
    m_fd = descriptor;
}

OpenFolder::OpenFolder(int parentFd, const char *name)
{
    // Opened with O_DIRECTORY: a folder or nothing.
    m_fd = openDescriptor(parentFd, name);
    if (m_fd < 0)
        m_error = errno;
}

OpenFolder::~OpenFolder()
{
    if (m_fd >= 0 && m_owned)
        ::close(m_fd);
}

void OpenFolder::rewind()
{
    ::lseek(m_fd, 0, SEEK_SET);
    m_filled = 0;
    m_at = 0;
}

bool OpenFolder::fill()
{
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        const ssize_t got = ::getdents64(m_fd, m_buffer.get(), kBufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        m_at = 0;
        m_filled = got > 0 ? size_t(got) : 0;
        return got > 0;
    }
}

dirent *OpenFolder::next()
{
    errno = 0;
    if (m_fd < 0)
        return nullptr;
    for (;;) {
        if (m_at >= m_filled) {
            if (!fill())
                return nullptr; // errno tells an error from the end
            errno = 0;
        }
        auto *entry = reinterpret_cast<dirent *>(m_buffer.get() + m_at);
        m_at += entry->d_reclen;
        const char *name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            return entry;
    }
}

} // namespace Pelk
