/*
 * Gathers helpers for joining and splitting remote paths and for preparing the local side of a
 * download. The path functions work on text alone, while the local ones encode names with
 * FileNameCodec before each system call. A partial starts out readable by its owner only, in
 * makeLocalPartial, and giveNewFileMode gives it the permissions of an ordinary new file.
 */
#include "RemotePath.h"

#include "RemotePartials.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/PathNames.h"
#include "Platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace Pelk::RemotePath {

QString child(const QString &folder, const QString &name)
{
    // Folder "/" with "a" gives "/a", and "/x" gives "/x/a"; an empty folder also gives "/a".
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

QString withoutTrailingSlashes(const QString &path)
{
    return PathNames::withoutTrailingSlashes(path);
}

QString parent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // "/a/b" gives "/a"; "/a" and a bare "a" both give "/".
    return slash <= 0 ? QStringLiteral("/") : trimmed.left(slash);
}

QString trimmedSlashes(const QString &path)
{
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == QLatin1Char('/'))
        ++begin;
    // Stopping at begin makes a path of slashes alone come out empty; "//a/b/" becomes "a/b".
    while (end > begin && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.mid(begin, end - begin);
}

QString absoluteLocal(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

void makeParentFolders(const QString &path)
{
    const QByteArray encoded = FileNameCodec::encode(path);
    // Starting at 1 skips the root, and the last component is not made: "/a/b/c" makes "/a" and
    // "/a/b".
    for (qsizetype slash = encoded.indexOf('/', 1); slash >= 0; slash = encoded.indexOf('/', slash + 1)) {
        const QByteArray folder = encoded.left(slash);
        // Accepting EEXIST also covers a folder that another process makes at the same moment.
        if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
            throw FileSystemError::fromErrno(FileNameCodec::decode(folder), FileSystemError::Operation::Create);
    }
}

bool localExists(const QString &path)
{
    struct stat info;
    // A dangling link counts as existing, because lstat looks at the link itself.
    return ::lstat(FileNameCodec::encode(path).constData(), &info) == 0;
}

namespace {

// The process's umask, read without changing it (umask(2) would, for every thread at once).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            bool read = false;
            // The value is octal text, so "0022" is read in base 8; `read` stays false on other
            // lines.
            const uint mask = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&read, 8) : 0;
            if (read)
                return mode_t(mask & 0777);
        }
    }
    return 022;
}

} // namespace

void giveNewFileMode(const QString &partial, const QString &target)
{
    // Through a descriptor of the file itself: a link put in its place is not followed.
    const UniqueFd fd(::open(FileNameCodec::encode(partial).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // A umask of 022 gives 0644, and 027 gives 0640. The error names the target, not the hidden
    // partial.
    if (!fd.isValid() || ::fchmod(fd.get(), 0666 & ~currentUmask()) != 0)
        throw FileSystemError::fromErrno(target, FileSystemError::Operation::Create);
}

QString makeLocalPartial(const QString &target, const QString &record)
{
    const QString partial = FileOps::temporarySiblingPath(target);
    // Noted before it is made: a kill in between leaves a note without a file, which the sweep
    // clears, rather than a partial nobody knows of.
    RemotePartials::note(partial, record);
    // O_EXCL makes the open fail if the name is already taken, so no existing file is overwritten.
    const UniqueFd fd(::open(FileNameCodec::encode(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             0600));
    if (!fd.isValid()) {
        // Saved first, since the calls inside forget() can change errno.
        const int error = errno;
        RemotePartials::forget(partial);
        throw FileSystemError(error, target, FileSystemError::Operation::Create);
    }
    return partial;
}

} // namespace Pelk::RemotePath
