#include "RemoteAdapterDriver.h"

#include "Platform/LocationURL.h"


namespace Pelk {

RemoteAdapterDriver::RemoteAdapterDriver(QString scheme, QUuid connectionID, std::shared_ptr<RemoteFilesystemAdapter> adapter)
    : m_scheme(std::move(scheme))
    , m_connectionID(connectionID)
    , m_adapter(std::move(adapter))
{
}

std::optional<QString> RemoteAdapterDriver::remotePath(const QUrl &location) const
{
    if (location.scheme() != m_scheme || QUuid::fromString(location.host()) != m_connectionID)
        return std::nullopt;
    const QString path = location.path(QUrl::FullyDecoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QUrl RemoteAdapterDriver::locationURL(const QString &remotePath) const
{
    return locationURL(m_scheme, m_connectionID, remotePath);
}

QUrl RemoteAdapterDriver::locationURL(const QString &scheme, const QUuid &connectionID, const QString &remotePath)
{
    return LocationURL::make(scheme, connectionID, remotePath);
}

FileEntry RemoteAdapterDriver::entry(const QString &scheme, const QUuid &connectionID, const RemoteListing &listing)
{
    FileEntry entry;
    entry.url = locationURL(scheme, connectionID, listing.path);
    entry.name = listing.name;
    entry.size = listing.size;
    entry.isDirectory = listing.isDirectory;
    entry.modifiedDate = listing.modifiedDate;
    return entry;
}

DriverCapabilities RemoteAdapterDriver::capabilities(const QUrl &) const
{
    return {};
}

ListingStream RemoteAdapterDriver::list(const QUrl &folder, const ListingOptions &options)
{
    auto [stream, writer] = ListingStream::create();
    const std::optional<QString> path = remotePath(folder);
    if (!path) {
        writer.yield(ListingEvent::failure(std::make_exception_ptr(PelkError(QStringLiteral("This location belongs to another connection.")))));
        writer.finish();
        return std::move(stream);
    }
    pump(m_adapter, *path, m_scheme, m_connectionID, options, std::move(writer));
    return std::move(stream);
}

// Remote listings arrive whole; they are handed on as one complete event, hidden names dropped
// unless asked for, in the adapter's order.
QCoro::Task<> RemoteAdapterDriver::pump(std::shared_ptr<RemoteFilesystemAdapter> adapter, QString path, QString scheme,
                                        QUuid connectionID, ListingOptions options, ListingStream::Writer writer)
{
    QList<RemoteListing> listings;
    try {
        listings = co_await adapter->listRemote(path);
    } catch (...) {
        writer.yield(ListingEvent::failure(std::current_exception()));
        writer.finish();
        co_return;
    }
    QList<FileEntry> entries;
    entries.reserve(listings.size());
    for (const RemoteListing &listing : std::as_const(listings)) {
        if (!options.showHidden && listing.name.startsWith(QLatin1Char('.')))
            continue;
        entries.append(entry(scheme, connectionID, listing));
    }
    writer.yield(ListingEvent::completeWith(std::move(entries)));
    writer.finish();
}

} // namespace Pelk
