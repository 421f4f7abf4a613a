#include "RemoteEntry.h"

namespace Pelk {

RemoteListing RemoteEntry::listing() const
{
    RemoteListing listing;
    listing.path = path.startsWith(QLatin1Char('/')) ? path : QString(QLatin1Char('/') + path);
    listing.name = name;
    listing.size = size;
    listing.isDirectory = isDirectory;
    listing.modifiedDate = modifiedDate;
    return listing;
}

QList<RemoteListing> RemoteEntry::listings(const QList<RemoteEntry> &entries)
{
    QList<RemoteListing> listings;
    listings.reserve(entries.size());
    for (const RemoteEntry &entry : entries)
        listings.append(entry.listing());
    return listings;
}

} // namespace Pelk
