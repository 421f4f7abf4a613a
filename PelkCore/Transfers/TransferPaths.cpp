#include "TransferPaths.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/OpenFolder.h"
#include "Platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

void makeFolders(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || clean == QLatin1String("/") || itemStat(clean))
        return;
    makeFolders(QFileInfo(clean).path());
    ::mkdir(encoded(clean).constData(), 0777);
}

} // namespace Pelk::TransferPaths
