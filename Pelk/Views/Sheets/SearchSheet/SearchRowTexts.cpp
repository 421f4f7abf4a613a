/*
 * Turns result URLs into the texts and folder keys that the results list is grouped by.
 */
#include "SearchRowTexts.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"

namespace Pelk::SearchRowTexts {

QString displayPath(const QUrl &url, const QString &homePath)
{
    const QString path = url.isLocalFile() ? FileNameCodec::display(FileNameCodec::localPath(url)) : QString();
    if (path == homePath)
        return QStringLiteral("~");
    // The slash keeps /home/anna out of /home/ann; with an empty home, it alone would match every
    // absolute path.
    if (!homePath.isEmpty() && path.startsWith(homePath + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(homePath.size());
    return path;
}

QString displayPath(const QUrl &url)
{
    return displayPath(url, Paths::homeDir());
}

QUrl folderOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

} // namespace Pelk::SearchRowTexts
