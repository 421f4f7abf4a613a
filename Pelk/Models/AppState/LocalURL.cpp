/*
 * Brings folder URLs to one clean form and derives parents, resolved paths and containment from
 * it. File URLs go through the file-name codec in both directions, and QDir::cleanPath then
 * settles "..", doubled and trailing slashes by text alone. Only resolvedPath asks the file
 * system.
 */
#include "LocalURL.h"

#include "Platform/PathNames.h"
#include "Platform/FileNameCodec.h"

#include <QDir>

#include <cstdlib>

namespace Pelk::LocalURL {

QUrl normalized(const QUrl &url)
{
    const std::optional<QString> path = cleanPath(url);
    return path ? FileNameCodec::fileUrl(*path) : url;
}

QUrl fromPath(const QString &path)
{
    return FileNameCodec::fileUrl(QDir::cleanPath(path));
}

std::optional<QString> cleanPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // A name that is not UTF-8 arrives as percent-encoded bytes, which toLocalFile() would lose.
    const QString path = FileNameCodec::localPath(url);
    if (path.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(path);
}

QUrl parent(const QUrl &url)
{
    const QString path = PathNames::withoutTrailingSlashes(url.isLocalFile() ? FileNameCodec::localPath(url)
                                                                                 : url.path(QUrl::FullyDecoded));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For "/a/b" the last slash is at 2, leaving "/a"; for "/a" it is at 0, and for the root none
    // may be left, so both give "/".
    if (url.isLocalFile())
        return fromPath(slash <= 0 ? QStringLiteral("/") : path.left(slash));
    QUrl result = url;
    result.setPath(slash <= 0 ? QStringLiteral("/") : path.left(slash), QUrl::DecodedMode);
    return normalized(result);
}

std::optional<QString> resolvedPath(const QString &path)
{
    // Given a null buffer, realpath allocates the result itself, so it must be freed once decoded.
    char *resolved = ::realpath(FileNameCodec::encode(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QString result = FileNameCodec::decode(resolved);
    std::free(resolved);
    return result;
}

bool isSameOrInside(const QString &path, const QString &ancestor)
{
    const QString p = QDir::cleanPath(path);
    const QString a = QDir::cleanPath(ancestor);
    if (p == a || a == QLatin1String("/"))
        return true;
    // The added slash keeps "/a/bc" from counting as inside "/a/b".
    return p.startsWith(a + QLatin1Char('/'));
}

} // namespace Pelk::LocalURL
