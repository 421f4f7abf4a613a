#pragma once

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

// One open folder of a tree walk, read through its descriptor: the one way a folder's entries
// are read outside the streamed listing (FileOps::folderNames gives just the names). Below the
// root every folder is opened relative to its parent's descriptor and never through a link, so
// an entry swapped for a link while the walk runs is not followed; the root (parentFd
// AT_FDCWD, an absolute path) is opened through links, as the user chose it by that name.
//
// The entries are read with getdents64 into a buffer of its own, not through a DIR: opening a
// DIR costs a stat and an fcntl of the descriptor, two system calls more for every folder of a
// walk over tens of thousands of them.
class OpenFolder
{
public:
    // Reads the folder already open at descriptor, which it takes over (and closes, also when
    // it is not a folder that can be read).
    explicit OpenFolder(int descriptor);
    OpenFolder(int parentFd, const char *name);
    // Reads the folder open at descriptor, which stays its owner's (who keeps it open meanwhile).
    struct Borrowed
    {
        int descriptor;
    };
    explicit OpenFolder(Borrowed folder) : m_fd(folder.descriptor), m_owned(false) {}
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    // The bare descriptor of such a folder, opened by the same rule, or -1 with errno set.
    static int openDescriptor(int parentFd, const char *name)
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parentFd == AT_FDCWD ? 0 : O_NOFOLLOW);
        return ::openat(parentFd, name, flags);
    }

    bool isOpen() const { return m_fd >= 0; }
    void rewind(); // from the first entry again
    int error() const { return m_error; } // errno of a failed open
    int fd() const { return m_fd; }

    // The next entry other than "." and "..", or nullptr at the end; errno is 0 then unless
    // reading failed. Valid until the next call.
    dirent *next();

private:
    static constexpr size_t kBufferSize = 32 * 1024; // as a DIR reads: one getdents64 a block
    bool fill();

    int m_fd = -1;
    bool m_owned = true;
    int m_error = 0;
    std::unique_ptr<char[]> m_buffer;
    size_t m_filled = 0;
    size_t m_at = 0;
};

} // namespace Pelk
