/*
 * Converts between the path text of an address bar and URLs, either on this machine or on one
 * remote connection. The choice is made once from the location's driver, and the methods that
 * build URLs or display text then branch on the stored result. Local paths go through
 * PathExpansion and FileNameCodec; remote ones only replace the path of the kept base URL.
 */
#include "LocationScope.h"

#include "PathExpansion.h"

#include "Platform/FileNameCodec.h"

#include "Filesystem/FilesystemDrivers.h"

#include <QDir>

namespace Pelk {

LocationScope LocationScope::of(const QUrl &location)
{
    const FilesystemDrivers &drivers = FilesystemDrivers::shared();
    if (drivers.capabilities(location).testFlag(DriverCapability::LocalPaths))
        return local();
    if (location.isLocalFile() && !drivers.driverFor(location))
        return local();
    LocationScope scope;
    scope.m_local = false;
    scope.m_base = location.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return scope;
}

LocationScope LocationScope::local()
{
    return LocationScope();
}

QUrl LocationScope::urlForPath(const QString &absolutePath) const
{
    if (m_local)
        return FileNameCodec::fileUrl(absolutePath);
    QUrl url = m_base;
    // DecodedMode takes a "%" in a name literally, so a path that pathOf() fully decoded leads
    // back to the same name.
    url.setPath(absolutePath.isEmpty() ? QStringLiteral("/") : absolutePath, QUrl::DecodedMode);
    return url;
}

QString LocationScope::pathOf(const QUrl &url)
{
    return url.isLocalFile() ? FileNameCodec::localPath(url) : url.path(QUrl::FullyDecoded);
}

std::optional<QUrl> LocationScope::submitURL(const QString &text) const
{
    if (text.isEmpty())
        return std::nullopt;
    if (!m_local) {
        if (!text.startsWith(QLatin1Char('/')))
            return std::nullopt;
        return urlForPath(text);
    }
    const QString expanded = PathExpansion::expandTilde(text);
    const QString absolute = QDir::isAbsolutePath(expanded) ? expanded : QDir::current().absolutePath() + QLatin1Char('/') + expanded;
    // cleanPath resolves ".." in the text alone, without following links: "a/../b" typed with
    // working folder "/w" gives "/w/b".
    return FileNameCodec::fileUrl(QDir::cleanPath(absolute));
}

QUrl LocationScope::currentURL(const QString &path) const
{
    if (!m_local)
        return urlForPath(path.isEmpty() ? QStringLiteral("/") : path);
    QString expanded = PathExpansion::expandTilde(path);
    if (expanded.isEmpty())
        expanded = PathExpansion::homeFolder();
    if (!QDir::isAbsolutePath(expanded))
        expanded = QDir::current().absolutePath() + QLatin1Char('/') + expanded;
    return FileNameCodec::fileUrl(QDir::cleanPath(expanded));
}

QString LocationScope::displayPath(const QString &path) const
{
    return m_local ? FileNameCodec::display(PathExpansion::displayPath(path)) : path;
}

} // namespace Pelk
