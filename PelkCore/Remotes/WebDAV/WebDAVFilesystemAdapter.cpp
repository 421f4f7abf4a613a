#include "WebDAVFilesystemAdapter.h"

#include "WebDAVDriver.h"

#include "Remotes/RemotePath.h"
#include "Remotes/RemoteText.h"

#include "Platform/Logging.h"
#include "Platform/FileNameCodec.h"

#include <QSet>

namespace Pelk {

WebDAVFilesystemAdapter::WebDAVFilesystemAdapter(std::shared_ptr<WebDAVDriver> driver, QString basePath)
    : m_driver(std::move(driver))
    , m_basePath(std::move(basePath))
{
}

QString WebDAVFilesystemAdapter::basePath(const QUrl &baseURL)
{
    const QString path = FileNameCodec::localPath(baseURL);
    return path.isEmpty() ? path : trimmed(path);
}

QString WebDAVFilesystemAdapter::trimmed(const QString &path)
{
    QString result = path;
    while (result.size() >= 2 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

namespace {

// The href's path decoded segment by segment, each as the bytes its escapes stand for
// (FileNameCodec's form, so that a name that is not UTF-8 keeps its bytes and reaches its own
// resource); none when a segment cannot be one name (one that holds "/" once decoded would
// read as two): such a resource cannot be named by a path here.
std::optional<QString> decodedPath(const QUrl &href)
{
    QString encoded = href.path(QUrl::FullyEncoded);
    if (encoded.size() > 1 && encoded.endsWith(QLatin1Char('/')))
        encoded.chop(1);
    QStringList segments;
    const QStringList pieces = encoded.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString name = FileNameCodec::decode(QByteArray::fromPercentEncoding(pieces[i].toLatin1()));
        // The first piece is what comes before the path's leading "/"; a last one left empty by
        // a second trailing slash stays in the path.
        if (i > 0 && !RemoteText::isOneName(name) && !(name.isEmpty() && i == pieces.size() - 1))
            return std::nullopt;
        segments.append(name);
    }
    return segments.join(QLatin1Char('/'));
}

} // namespace

std::optional<QString> WebDAVFilesystemAdapter::connectionPath(const QUrl &url, const QString &basePath)
{
    std::optional<QString> decoded = decodedPath(url);
    if (!decoded)
        return std::nullopt;
    QString path = *decoded;
    // A resource outside the base folder is no member of any folder of the connection.
    const QString base = basePath == QLatin1String("/") ? QString() : basePath;
    if (!base.isEmpty()) {
        if (path != base && !path.startsWith(base + QLatin1Char('/')))
            return std::nullopt;
        path.remove(0, base.size());
    }
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

std::optional<RemoteListing> WebDAVFilesystemAdapter::listing(const WebDAVEntry &entry, const QString &basePath,
                                                              const QString &target)
{
    const std::optional<QString> found = connectionPath(entry.href, basePath);
    if (!found)
        return std::nullopt;
    const QString &path = *found;
    const QString folder = trimmed(path);
    // Only the direct members of the folder asked for: an answer may name any resource.
    if (folder == target || RemotePath::parent(folder) != target)
        return std::nullopt;
    const QStringList pieces = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    RemoteListing row;
    row.path = path;
    row.name = pieces.last();
    row.size = entry.size.value_or(0);
    row.isDirectory = entry.isCollection;
    row.modifiedDate = entry.modified;
    return row;
}

QCoro::Task<QList<RemoteListing>> WebDAVFilesystemAdapter::listRemote(QString at, CancellationToken token)
{
    return listWith(m_driver, m_basePath, std::move(at), std::move(token));
}

QCoro::Task<QList<RemoteListing>> WebDAVFilesystemAdapter::listWith(std::shared_ptr<WebDAVDriver> driver,
                                                                    QString basePath, QString at, CancellationToken token)
{
    const QString requested = at.isEmpty() ? QStringLiteral("/") : at;
    const QString relative = requested.startsWith(QLatin1Char('/')) ? requested.mid(1) : requested;
    QCoro::Task<WebDAVFolderListing> listing = driver->listFolder(relative, 1, std::move(token));
    WebDAVFolderListing folder = co_await std::move(listing);
    // The members are those of the folder that answered: where a redirect led, if one did. A
    // folder outside the base folder has no path of this connection to list its members under.
    const std::optional<QString> answered = connectionPath(folder.url, basePath);
    if (!answered)
        throw HttpTransportError(HttpTransportError::Reason::redirectRefused);
    const QString target = trimmed(*answered);
    QList<RemoteListing> rows;
    rows.reserve(folder.entries.size());
    QSet<QString> listed;
    qsizetype elsewhere = 0;
    qsizetype repeated = 0;
    // Each entry goes once it is read: a large folder is never held twice over.
    for (WebDAVEntry &entry : folder.entries) {
        // Another server's resource is no member of this one's folder, whatever its path.
        if (!isSameOrigin(entry.href, folder.url)) {
            ++elsewhere;
        } else if (std::optional<RemoteListing> row = WebDAVFilesystemAdapter::listing(entry, basePath, target)) {
            // One row per member: a second href of the same path would show it twice.
            const QString key = trimmed(row->path);
            if (listed.contains(key)) {
                ++repeated;
            } else {
                listed.insert(key);
                rows.append(std::move(*row));
            }
        }
        entry = WebDAVEntry();
    }
    if (elsewhere > 0 || repeated > 0)
        qCWarning(lcRemotes) << "The WebDAV listing of" << requested << "left out" << elsewhere
                             << "resources of another server and" << repeated << "named twice";
    co_return rows;
}

} // namespace Pelk
