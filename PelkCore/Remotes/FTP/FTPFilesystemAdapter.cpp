#include "FTPFilesystemAdapter.h"

namespace Pelk {

RemoteListing FTPFilesystemAdapter::listing(const RemoteEntry &entry)
{
    RemoteListing listing;
    listing.path = entry.path.startsWith(QLatin1Char('/')) ? entry.path : QString(QLatin1Char('/') + entry.path);
    listing.name = entry.name;
    listing.size = entry.size;
    listing.isDirectory = entry.isDirectory;
    listing.modifiedDate = entry.modifiedDate;
    return listing;
}

QCoro::Task<QList<RemoteListing>> FTPFilesystemAdapter::listRemote(QString at)
{
    const std::shared_ptr<FTPDriver> driver = m_driver;
    const QString path = at.isEmpty() ? QStringLiteral("/") : at;
    const QList<RemoteEntry> entries = co_await driver->list(path);
    QList<RemoteListing> listings;
    listings.reserve(entries.size());
    for (const RemoteEntry &entry : entries)
        listings.append(listing(entry));
    co_return listings;
}

} // namespace Pelk
