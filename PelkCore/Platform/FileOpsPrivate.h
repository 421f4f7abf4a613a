#pragma once

// Pieces shared by the FileOps sources; not for use outside them.

#include "CancellationToken.h"
#include "FileOps.h"
#include "FileSystemError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace Pelk::FileOpsPrivate {

// An owned file descriptor, closed when it goes out of scope.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // close() with its result, for output whose last write errors only show here.
    int closeChecked()
    {
        const int fd = release();
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int m_fd = -1;
};

QByteArray encoded(const QString &path);
QString stripTrailingSlashes(const QString &path);
QString parentPath(const QString &path);
QString baseName(const QString &path);

// renameat2(RENAME_NOREPLACE), else link and unlink for anything but a folder. 0 or an errno.
int renameNoReplaceRaw(const QByteArray &src, const QByteArray &dst);

// True when dst would lie inside the folder src (or be src itself).
bool isInsideFolder(const QString &src, const QString &dst);

// Throws the error of a failed move or copy of src to dst. A missing destination folder is
// named as such; the rest name the item that could not be moved.
[[noreturn]] void throwTransferError(int code, const QString &src, const QString &dst, FileSystemError::Operation operation);

// Removes name in the folder dirFd without following links; missing is not an error.
void removeTreeAt(int dirFd, const QByteArray &name, const QString &displayPath, const CancellationToken &token);

// A copy made for copyNoReplace, or the first half of a move across volumes, which is
// reported as a move and made durable before the source goes.
enum class CopyPurpose { Copy, Move };
void copyItem(const QString &src, const QString &dst, const CancellationToken &token,
              const FileOps::CopyProgress &progress, CopyPurpose purpose);

// Names in an open folder, without "." and "..". Throws FileSystemError (List).
QList<QByteArray> folderNames(int dirFd, const QString &displayPath);

} // namespace Pelk::FileOpsPrivate
