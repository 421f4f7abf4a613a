/*
 * Turns the entries a driver lists into the rows a browser shows. RemoteEntryAdapter first lets
 * dropRepeatedNames thin the list in place and then converts what is left, so both steps keep the
 * driver's order.
 */
#include "RemoteEntry.h"

#include "Platform/Logging.h"

#include <QSet>

#include <algorithm>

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

void RemoteEntry::dropRepeatedNames(QList<RemoteEntry> &entries, const QString &folder)
{
    QSet<QString> seen; // the names share their text with the entries
    seen.reserve(entries.size());
    // The set is captured by reference, so copies of the predicate share it. Names a, b, a leave
    // a, b and a count of one.
    const auto repeated = std::remove_if(entries.begin(), entries.end(), [&seen](const RemoteEntry &entry) {
        if (seen.contains(entry.name))
            return true;
        seen.insert(entry.name);
        return false;
    });
    // Counted before the erase, which invalidates these iterators.
    const qsizetype removed = entries.end() - repeated;
    entries.erase(repeated, entries.end());
    if (removed > 0)
        qCWarning(lcRemotes) << "The listing of" << folder << "named" << removed << "entries twice";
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
