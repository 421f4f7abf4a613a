#include "LocationURL.h"

#include "FileNameCodec.h"
#include "JsonFile.h"

namespace Pelk::LocationURL {

QString cleanPath(const QString &path)
{
    QString clean = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    while (clean.contains(QLatin1String("//")))
        clean.replace(QLatin1String("//"), QLatin1String("/"));
    if (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

QUrl make(const QString &scheme, const QUuid &id, const QString &path)
{
    const QString clean = cleanPath(path);
    QUrl url;
    url.setScheme(scheme);
    url.setHost(JsonFile::uuidText(id));
    if (FileNameCodec::hasEscapedBytes(clean)) {
        // A remote name that is not UTF-8 keeps its bytes, percent-encoded, as a local file's
        // URL does (FileNameCodec::fileUrl).
        url.setPath(QString::fromLatin1(FileNameCodec::encode(clean).toPercentEncoding("/")), QUrl::TolerantMode);
    } else {
        url.setPath(clean, QUrl::DecodedMode);
    }
    return url;
}

std::optional<QUuid> hostID(const QUrl &url)
{
    const QUuid id = QUuid::fromString(url.host());
    if (id.isNull())
        return std::nullopt;
    return id;
}

QString text(const QUrl &url)
{
    const std::optional<QUuid> id = hostID(url);
    if (!id)
        return url.toString(QUrl::FullyEncoded);
    // The host is the only part that QUrl folds; the rest of the text is put back around it.
    const QString scheme = url.scheme();
    const QString rest = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    return scheme + QStringLiteral("://") + JsonFile::uuidText(*id) + rest;
}

} // namespace Pelk::LocationURL
