#include "TransferPaths.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/OpenFolder.h"
#include "Platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk::TransferPaths {

QByteArray encoded(const QString &path)
{
    return FileNameCodec::encode(path);
}

std::optional<struct stat> itemStat(const QString &path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

std::optional<struct stat> targetStat(const QString &path)
{
    struct stat st;
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

QString numberedName(const QString &fileName, int n)
{
    // The extension is what follows the last dot; a leading dot alone (".profile") or a
    // trailing dot gives none.
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const bool hasExtension = dot > 0 && dot < fileName.size() - 1;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    QString name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (hasExtension)
        name += fileName.mid(dot);
    return name;
}

std::optional<QString> freeName(const QString &path, int limit)
{
    if (!itemStat(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString fileName = info.fileName();
    for (int n = 1; n <= limit; ++n) {
        const QString candidate = folder + QLatin1Char('/') + numberedName(fileName, n);
        if (!itemStat(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<dev_t> deviceOf(const QString &path)
{
    if (auto st = itemStat(path))
        return st->st_dev;
    if (auto st = targetStat(QFileInfo(path).path()))
        return st->st_dev;
    return std::nullopt;
}

static QString resolvedFolder(const QString &folder)
{
    // Resolve the deepest existing ancestor, then put back the components that do not exist.
    QString existing = QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder));
    QStringList missing;
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(encoded(existing).constData(), resolved)) {
            QString result = FileNameCodec::decode(resolved);
            for (auto it = missing.crbegin(); it != missing.crend(); ++it)
                result = QDir::cleanPath(result + QLatin1Char('/') + *it);
            return result;
        }
        const QFileInfo info(existing);
        if (info.fileName().isEmpty() || existing == QLatin1String("/"))
            return QDir::cleanPath(folder);
        missing.push_back(info.fileName());
        existing = info.path();
    }
}

QString canonicalItemPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (info.fileName().isEmpty())
        return clean;
    const QString folder = resolvedFolder(info.path());
    if (folder == QLatin1String("/"))
        return QString(folder + info.fileName());
    return QString(folder + QLatin1Char('/') + info.fileName());
}

bool isInside(const QString &inner, const QString &outer)
{
    if (outer == QLatin1String("/"))
        return inner != outer;
    return inner.startsWith(outer) && inner.size() > outer.size() && inner.at(outer.size()) == QLatin1Char('/');
}

Overlap overlap(const QString &source, const QString &destination)
{
    const QString src = canonicalItemPath(source);
    const QString dst = canonicalItemPath(destination);
    if (src == dst)
        return Overlap::samePath;
    // A folder reached through a link at the source is copied as the link, so only a real
    // folder can hold its own destination.
    const auto srcStat = itemStat(source);
    if (srcStat && S_ISDIR(srcStat->st_mode) && isInside(dst, src))
        return Overlap::destinationInSource;
    const auto dstStat = itemStat(destination);
    if (dstStat && S_ISDIR(dstStat->st_mode) && isInside(src, dst))
        return Overlap::sourceInDestination;
    return Overlap::none;
}

// A link has no bytes to copy: done, a job of links is whole, as one of empty files is.
static qint64 contentBytes(const struct stat &st)
{
    return S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

static void measureFolder(int dirFd, const QString &path, Extent &extent)
{
    OpenFolder dir(dirFd);
    if (!dir.isOpen())
        throw FileSystemError(dir.error(), path, FileSystemError::Operation::List);
    while (const dirent *entry = dir.next()) {
        const char *name = entry->d_name;
        struct stat st;
        if (::fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            throw FileSystemError::fromErrno(path + QLatin1Char('/') + FileNameCodec::decode(name), FileSystemError::Operation::Stat);
        ++extent.items;
        if (!S_ISDIR(st.st_mode)) {
            extent.bytes += contentBytes(st);
            continue;
        }
        const int child = OpenFolder::openDescriptor(dir.fd(), name);
        if (child < 0)
            throw FileSystemError::fromErrno(path + QLatin1Char('/') + FileNameCodec::decode(name), FileSystemError::Operation::List);
        measureFolder(child, path + QLatin1Char('/') + FileNameCodec::decode(name), extent);
    }
    if (errno != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
}

Extent measure(const QString &path)
{
    const auto st = itemStat(path);
    if (!st)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Stat);
    Extent extent;
    if (!S_ISDIR(st->st_mode)) {
        extent.bytes = contentBytes(*st);
        extent.items = 1;
        return extent;
    }
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
    measureFolder(fd, path, extent);
    return extent;
}

static bool sameKind(const struct stat &copy, const struct stat &item)
{
    if ((copy.st_mode & S_IFMT) != (item.st_mode & S_IFMT))
        return false;
    return !S_ISREG(item.st_mode) || copy.st_size == item.st_size;
}

// Both descriptors are folders; each is closed here.
static bool folderHolds(int copyFd, int itemsFd, const QString &path)
{
    const UniqueFd copy(copyFd);
    OpenFolder items(itemsFd);
    if (!items.isOpen())
        throw FileSystemError(items.error(), path, FileSystemError::Operation::List);
    while (const dirent *entry = items.next()) {
        const char *name = entry->d_name;
        const QString itemPath = path + QLatin1Char('/') + FileNameCodec::decode(name);
        struct stat item;
        if (::fstatat(items.fd(), name, &item, AT_SYMLINK_NOFOLLOW) != 0)
            throw FileSystemError::fromErrno(itemPath, FileSystemError::Operation::Stat);
        struct stat counterpart;
        if (::fstatat(copy.get(), name, &counterpart, AT_SYMLINK_NOFOLLOW) != 0 || !sameKind(counterpart, item))
            return false;
        if (!S_ISDIR(item.st_mode))
            continue;
        const int inner = OpenFolder::openDescriptor(copy.get(), name);
        if (inner < 0)
            return false;
        const int innerItems = OpenFolder::openDescriptor(items.fd(), name);
        if (innerItems < 0) {
            ::close(inner);
            throw FileSystemError::fromErrno(itemPath, FileSystemError::Operation::List);
        }
        if (!folderHolds(inner, innerItems, itemPath))
            return false;
    }
    if (errno != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
    return true;
}

bool holds(const QString &copy, const QString &remains)
{
    const auto item = itemStat(remains);
    if (!item)
        throw FileSystemError::fromErrno(remains, FileSystemError::Operation::Stat);
    const auto counterpart = itemStat(copy);
    if (!counterpart || !sameKind(*counterpart, *item))
        return false;
    if (!S_ISDIR(item->st_mode))
        return true;
    const int copyFd = ::open(encoded(copy).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (copyFd < 0)
        return false;
    const int itemsFd = ::open(encoded(remains).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (itemsFd < 0) {
        ::close(copyFd);
        throw FileSystemError::fromErrno(remains, FileSystemError::Operation::List);
    }
    return folderHolds(copyFd, itemsFd, remains);
}

static bool sameBytes(int copyFolder, const char *copyName, int itemFolder, const char *itemName, const QString &itemPath)
{
    const UniqueFd copy(::openat(copyFolder, copyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const UniqueFd item(::openat(itemFolder, itemName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!item.isValid())
        throw FileSystemError::fromErrno(itemPath, FileSystemError::Operation::Read);
    if (!copy.isValid())
        return false;
    constexpr size_t slice = 1 << 20;
    const std::unique_ptr<char[]> a(new char[slice]);
    const std::unique_ptr<char[]> b(new char[slice]);
    for (;;) {
        const ssize_t n = ::read(item.get(), a.get(), slice);
        if (n < 0)
            throw FileSystemError::fromErrno(itemPath, FileSystemError::Operation::Read);
        ssize_t m = 0;
        while (m < n) {
            const ssize_t got = ::read(copy.get(), b.get() + m, size_t(n - m));
            if (got <= 0)
                return false;
            m += got;
        }
        if (n == 0)
            return ::read(copy.get(), b.get(), 1) == 0;
        if (memcmp(a.get(), b.get(), size_t(n)) != 0)
            return false;
    }
}

static QByteArray linkText(int folder, const char *name)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(folder, name, text.data(), size_t(text.size()));
    return n < 0 ? QByteArray() : text.left(n);
}

// Both descriptors are folders; each is closed here. relative is the folder's path below the
// item ("" for the item itself).
static void sameItemsIn(int copyFd, int itemsFd, const QString &path, const std::string &relative, CopiedItems &found)
{
    const UniqueFd copy(copyFd);
    OpenFolder items(itemsFd);
    if (!items.isOpen())
        throw FileSystemError(items.error(), path, FileSystemError::Operation::List);
    while (const dirent *entry = items.next()) {
        const char *name = entry->d_name;
        const QString itemPath = path + QLatin1Char('/') + FileNameCodec::decode(name);
        const std::string below = relative.empty() ? std::string(name) : relative + '/' + name;
        struct stat item;
        if (::fstatat(items.fd(), name, &item, AT_SYMLINK_NOFOLLOW) != 0)
            throw FileSystemError::fromErrno(itemPath, FileSystemError::Operation::Stat);
        struct stat counterpart;
        if (::fstatat(copy.get(), name, &counterpart, AT_SYMLINK_NOFOLLOW) != 0
            || (counterpart.st_mode & S_IFMT) != (item.st_mode & S_IFMT))
            continue;
        if (S_ISREG(item.st_mode)) {
            if (counterpart.st_size == item.st_size && sameBytes(copy.get(), name, items.fd(), name, itemPath))
                found.add(below, item);
        } else if (S_ISLNK(item.st_mode)) {
            if (linkText(copy.get(), name) == linkText(items.fd(), name))
                found.add(below, item);
        } else if (!S_ISDIR(item.st_mode)) {
            found.add(below, item);
        } else {
            const int inner = OpenFolder::openDescriptor(copy.get(), name);
            const int innerItems = OpenFolder::openDescriptor(items.fd(), name);
            if (inner < 0 || innerItems < 0) {
                if (inner >= 0)
                    ::close(inner);
                if (innerItems >= 0)
                    ::close(innerItems);
                continue;
            }
            found.add(below, item);
            sameItemsIn(inner, innerItems, itemPath, below, found);
        }
    }
    if (errno != 0)
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
}

CopiedItems sameItems(const QString &copy, const QString &remains)
{
    CopiedItems found;
    const auto item = itemStat(remains);
    if (!item)
        throw FileSystemError::fromErrno(remains, FileSystemError::Operation::Stat);
    const auto counterpart = itemStat(copy);
    if (!counterpart || (counterpart->st_mode & S_IFMT) != (item->st_mode & S_IFMT))
        return found;
    if (!S_ISDIR(item->st_mode)) {
        const QByteArray copyName = encoded(copy);
        const QByteArray itemName = encoded(remains);
        bool same = true;
        if (S_ISREG(item->st_mode))
            same = counterpart->st_size == item->st_size
                && sameBytes(AT_FDCWD, copyName.constData(), AT_FDCWD, itemName.constData(), remains);
        else if (S_ISLNK(item->st_mode))
            same = linkText(AT_FDCWD, copyName.constData()) == linkText(AT_FDCWD, itemName.constData());
        if (same)
            found.add(std::string(), *item);
        return found;
    }
    const int copyFd = ::open(encoded(copy).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (copyFd < 0)
        return found;
    const int itemsFd = ::open(encoded(remains).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (itemsFd < 0) {
        ::close(copyFd);
        throw FileSystemError::fromErrno(remains, FileSystemError::Operation::List);
    }
    found.add(std::string(), *item);
    sameItemsIn(copyFd, itemsFd, remains, std::string(), found);
    return found;
}

void makeFolders(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || clean == QLatin1String("/") || itemStat(clean))
        return;
    makeFolders(QFileInfo(clean).path());
    ::mkdir(encoded(clean).constData(), 0777);
}

} // namespace Pelk::TransferPaths
