#include "StoredPath.h"

#include "FileNameCodec.h"

#include <QUrl>

namespace Pelk::StoredPath {

QString text(const QString &path)
{
    // A relative path with such bytes has no file URL; nothing stores one (paths of the file
    // system's own reach the stores absolute), so it is written as before.
    if (!FileNameCodec::hasEscapedBytes(path) || !path.startsWith(QLatin1Char('/')))
        return path;
    return FileNameCodec::fileUrl(path).toString(QUrl::FullyEncoded);
}

QString path(const QString &text)
{
    if (!text.startsWith(QLatin1String("file:///")))
        return text;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return text;
    const QString decoded = FileNameCodec::localPath(url);
    return FileNameCodec::hasEscapedBytes(decoded) && decoded.startsWith(QLatin1Char('/')) ? decoded : text;
}

QStringList texts(const QStringList &paths)
{
    QStringList result;
    result.reserve(paths.size());
    for (const QString &path : paths)
        result << text(path);
    return result;
}

QStringList paths(const QStringList &texts)
{
    QStringList result;
    result.reserve(texts.size());
    for (const QString &text : texts)
        result << path(text);
    return result;
}

} // namespace Pelk::StoredPath
