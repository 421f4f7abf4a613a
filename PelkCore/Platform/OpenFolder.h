#pragma once

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

// One open folder of a tree walk, read through its descriptor: the one way a folder's entries
// are read outside the streamed listing (FileOps::folderNames gives just the names). Below the
// root every folder is opened relative to its parent's descriptor and never through a link, so
// an entry swapped for a link while the walk runs is not followed; the root (parentFd
// AT_FDCWD, an absolute path) is opened through links, as the user chose it by that name.
class OpenFolder
{
public:
    // Reads the folder already open at descriptor, which it takes over (and closes, also when
    // it is not a folder that can be read).
    explicit OpenFolder(int descriptor)
    {
        if (descriptor < 0) {
            m_error = errno;
            return;
        }
        m_dir = ::fdopendir(descriptor);
        if (!m_dir) {
            m_error = errno;
            ::close(descriptor);
        }
    }

    OpenFolder(int parentFd, const char *name)
    {
        const int fd = openDescriptor(parentFd, name);
        if (fd < 0) {
            m_error = errno;
            return;
        }
        m_dir = ::fdopendir(fd);
        if (!m_dir) {
            m_error = errno;
            ::close(fd);
        }
    }
    ~OpenFolder()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    // The bare descriptor of such a folder, opened by the same rule, or -1 with errno set.
    static int openDescriptor(int parentFd, const char *name)
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parentFd == AT_FDCWD ? 0 : O_NOFOLLOW);
        return ::openat(parentFd, name, flags);
    }

    bool isOpen() const { return m_dir != nullptr; }
    void rewind() { ::rewinddir(m_dir); } // from the first entry again
    int error() const { return m_error; } // errno of a failed open
    int fd() const { return ::dirfd(m_dir); }

    // The next entry other than "." and "..", or nullptr at the end; errno is 0 then unless
    // reading failed.
    dirent *next()
    {
        errno = 0;
        while (dirent *entry = ::readdir(m_dir)) {
            const char *name = entry->d_name;
            if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
                return entry;
        }
        return nullptr;
    }

private:
    DIR *m_dir = nullptr;
    int m_error = 0;
};

} // namespace Pelk
