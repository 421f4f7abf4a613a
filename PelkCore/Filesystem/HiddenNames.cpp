#include "HiddenNames.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::HiddenNames {

namespace {

// The file's bytes; nothing when it is absent. Throws when something else stands there.
std::optional<QByteArray> readFile(int dirFd, const QString &displayPath)
{
    struct stat st;
    if (::fstatat(dirFd, fileName, &st, 0) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw FileSystemError::fromErrno(displayPath, FileSystemError::Operation::Read);
    }
    if (!S_ISREG(st.st_mode) || st.st_size > maximumFileSize)
        throw FileSystemError(EINVAL, displayPath, FileSystemError::Operation::Read);
    const UniqueFd fd(::openat(dirFd, fileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        throw FileSystemError::fromErrno(displayPath, FileSystemError::Operation::Read);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(EINVAL, displayPath, FileSystemError::Operation::Read);
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(displayPath, FileSystemError::Operation::Read);
        if (n == 0)
            return data;
        if (data.size() + n > maximumFileSize)
            throw FileSystemError(EINVAL, displayPath, FileSystemError::Operation::Read);
        data.append(buffer, n);
    }
}

QSet<QByteArray> namesIn(const QByteArray &data)
{
    QSet<QByteArray> names;
    for (const QByteArray &line : data.split('\n')) {
        if (!line.isEmpty())
            names.insert(line);
    }
    return names;
}

struct ItemPlace
{
    QString folder;
    QByteArray name;
};

ItemPlace placeOf(const QString &itemPath)
{
    QString clean = QDir::cleanPath(itemPath);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return {slash <= 0 ? QStringLiteral("/") : clean.left(slash), FileNameCodec::encode(clean.mid(slash + 1))};
}

} // namespace

QSet<QByteArray> read(int dirFd)
{
    try {
        const auto data = readFile(dirFd, QString::fromLatin1(fileName));
        return data ? namesIn(*data) : QSet<QByteArray>();
    } catch (const FileSystemError &) {
        return {};
    }
}

bool isListed(const QString &itemPath)
{
    const ItemPlace place = placeOf(itemPath);
    const UniqueFd folder(::open(FileNameCodec::encode(place.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.isValid() && read(folder.get()).contains(place.name);
}

void setListed(const QString &itemPath, bool listed)
{
    const ItemPlace place = placeOf(itemPath);
    if (place.name.isEmpty() || place.name.contains('\n') || place.name == "." || place.name == "..")
        throw FileSystemError(EINVAL, itemPath, FileSystemError::Operation::SetAttributes);
    const QString listPath = place.folder + (place.folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                             + QString::fromLatin1(fileName);
    const UniqueFd folder(::open(FileNameCodec::encode(place.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        throw FileSystemError::fromErrno(place.folder, FileSystemError::Operation::List);
    const QByteArray before = readFile(folder.get(), listPath).value_or(QByteArray());
    QByteArray after;
    if (listed) {
        if (namesIn(before).contains(place.name))
            return;
        after = before;
        if (!after.isEmpty() && !after.endsWith('\n'))
            after.append('\n');
        after.append(place.name).append('\n');
    } else {
        // Each line keeps its own ending; only lines that are exactly the name go.
        qsizetype at = 0;
        while (at < before.size()) {
            const qsizetype end = before.indexOf('\n', at);
            const qsizetype next = end < 0 ? before.size() : end + 1;
            const QByteArrayView line(before.constData() + at, (end < 0 ? before.size() : end) - at);
            if (line != QByteArrayView(place.name))
                after.append(before.constData() + at, next - at);
            at = next;
        }
        if (after == before)
            return;
    }
    FileOps::writeFileAtomically(listPath, after);
}

} // namespace Pelk::HiddenNames
