/*
 * Turns the byte paths an extraction wrote into file URLs below its destination, adding a slash
 * only where one is missing.
 */
#include "ExtractResult.h"

#include "ArchiveNames.h"

namespace Pelk {

QList<QUrl> ExtractResult::files() const
{
    const QByteArray root = destination.endsWith('/') ? destination : destination + '/';
    QList<QUrl> urls;
    urls.reserve(writtenPaths.size());
    for (const QByteArray &path : writtenPaths)
        urls.append(ArchiveNames::fileUrl(root + path));
    return urls;
}

} // namespace Pelk
