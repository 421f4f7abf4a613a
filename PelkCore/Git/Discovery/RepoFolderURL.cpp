/*
 * Brings folder URLs and paths to one form that can be compared as it stands, and reads names and
 * paths back from it. The URL functions share cleanPath, whose empty result means that the URL has
 * no absolute local path.
 */
#include "RepoFolderURL.h"

#include "Platform/FileNameCodec.h"

#include <QDir>

namespace Pelk::RepoFolderURL {

namespace {

// The clean absolute path of a file URL, or nothing.
QString cleanPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = FileNameCodec::localPath(url);
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    return QDir::cleanPath(path);
}

} // namespace

QUrl fromPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QString clean = QDir::cleanPath(path);
    // Only "/" still ends in a slash after cleaning; adding another would make it "//".
    return FileNameCodec::fileUrl(clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/'));
}

QUrl of(const QUrl &url)
{
    const QString path = cleanPath(url);
    return path.isEmpty() ? url : fromPath(path);
}

QString pathOf(const QUrl &folder)
{
    return cleanPath(folder);
}

QString nameOf(const QUrl &folder)
{
    const QString path = cleanPath(folder);
    if (path.isEmpty())
        return folder.fileName();
    // Nothing follows the last slash of "/", so the general case would give an empty name.
    if (path == QLatin1String("/"))
        return path;
    return FileNameCodec::display(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

QString text(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

bool isSameOrInside(const QString &path, const QString &ancestor)
{
    // The general test fails for this ancestor: in "/a" the character after "/" is "a", not
    // another slash.
    if (ancestor == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // "/a/bc" starts with "/a/b", but the character at index 4 is "c", so it lies outside.
    // Equality is tested first, which leaves a longer path for at() and keeps the index in range.
    return path == ancestor || (path.startsWith(ancestor) && path.at(ancestor.size()) == QLatin1Char('/'));
}

} // namespace Pelk::RepoFolderURL
