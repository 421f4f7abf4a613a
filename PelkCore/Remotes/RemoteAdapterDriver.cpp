#include "RemoteAdapterDriver.h"

#include "RemotePath.h"
#include "RemoteText.h"

#include "Filenames/FilenameValidator.h"
#include "Platform/FileNameCodec.h"
#include "Platform/LocationURL.h"
#include "Platform/Logging.h"

#include <QFileInfo>

namespace Pelk {

RemoteAdapterDriver::RemoteAdapterDriver(QString scheme, QUuid connectionID, std::shared_ptr<RemoteFilesystemAdapter> adapter,
                                         std::shared_ptr<RemoteFiles> files)
    : m_scheme(std::move(scheme))
    , m_connectionID(connectionID)
    , m_adapter(std::move(adapter))
    , m_files(std::move(files))
{
}

std::optional<QString> RemoteAdapterDriver::remotePath(const QUrl &location) const
{
    return remotePath(m_scheme, m_connectionID, location);
}

std::optional<QString> RemoteAdapterDriver::remotePath(const QString &scheme, const QUuid &connectionID, const QUrl &location)
{
    if (location.scheme() != scheme || QUuid::fromString(location.host()) != connectionID)
        return std::nullopt;
    // Percent-encoded bytes that are not UTF-8 come back in FileNameCodec's form.
    const QString path = FileNameCodec::localPath(location);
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
    // Entries of one listing share their folder's location (FileEntry keeps the last folder it
    // made on this thread), so a remote listing is as compact as a local one.
    return FileEntry(locationURL(scheme, connectionID, listing.path), listing.name, listing.size, listing.isDirectory,
                     listing.modifiedDate);
}

QString RemoteAdapterDriver::requirePath(const QUrl &location, bool itemNeeded) const
{
    const std::optional<QString> path = remotePath(location);
    if (!path)
        throw PelkError(QStringLiteral("This location belongs to another connection."));
    if (!m_files || (itemNeeded && RemotePath::trimmedSlashes(*path).isEmpty()))
        throw UnsupportedOperationError();
    return *path;
}

DriverCapabilities RemoteAdapterDriver::capabilities(const QUrl &location) const
{
    const std::optional<QString> path = remotePath(location);
    if (!path || !m_files)
        return {};
    return m_files->capabilities(*path);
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

// Remote listings arrive whole; they are handed on as one complete event, in the adapter's
// order, without what is no one name of the folder and, unless asked for, hidden names. A
// stream dropped (or cancelled by its reader) ends the listing on the server too.
QCoro::Task<> RemoteAdapterDriver::pump(std::shared_ptr<RemoteFilesystemAdapter> adapter, QString path, QString scheme,
                                        QUuid connectionID, ListingOptions options, ListingStream::Writer writer)
{
    QList<RemoteListing> listings;
    try {
        QCoro::Task<QList<RemoteListing>> listing = adapter->listRemote(path, writer.token());
        listings = co_await std::move(listing);
    } catch (...) {
        writer.yield(ListingEvent::failure(std::current_exception()));
        writer.finish();
        co_return;
    }
    QList<FileEntry> entries;
    entries.reserve(listings.size());
    qsizetype refused = 0;
    // The members of the folder share one location, made once: a member's URL is the folder's
    // with its name added, as its own path would make it.
    const QUrl folderURL = locationURL(scheme, connectionID, path);
    const FileEntryLocationPtr folder = FileEntryLocation::folder(folderURL);
    const QString folderPath = FileNameCodec::localPath(folderURL);
    const QString prefix = folderPath == QLatin1String("/") ? folderPath : folderPath + QLatin1Char('/');
    for (const RemoteListing &listing : std::as_const(listings)) {
        if (!RemoteText::isOneName(listing.name)) {
            ++refused;
            continue;
        }
        if (!options.showHidden && listing.name.startsWith(QLatin1Char('.')))
            continue;
        // A name that is not UTF-8 gets a URL of its own that carries its bytes, and shows with
        // U+FFFD, as a local one does: its twin in UTF-8 is another row.
        if (FileNameCodec::hasEscapedBytes(listing.path)) {
            RemoteListing shown = listing;
            shown.name = FileNameCodec::display(listing.name);
            entries.append(entry(scheme, connectionID, shown));
            continue;
        }
        if (listing.path.size() == prefix.size() + listing.name.size() && listing.path.startsWith(prefix)
            && listing.path.endsWith(listing.name)) {
            FileEntry member(folder, listing.name);
            member.setSize(listing.size);
            member.setDirectory(listing.isDirectory);
            member.setModifiedDate(listing.modifiedDate);
            entries.append(std::move(member));
        } else {
            entries.append(entry(scheme, connectionID, listing));
        }
    }
    if (refused > 0)
        qCWarning(lcRemotes) << "The listing of" << scheme << path << "left out" << refused << "names that are no single name";
    writer.yield(ListingEvent::completeWith(std::move(entries)));
    writer.finish();
}

namespace {

// The kind's files stay alive until their operation has ended, whatever happens to the driver.
QCoro::Task<> keeping(std::shared_ptr<RemoteFiles> files, QCoro::Task<> operation)
{
    co_await std::move(operation);
    files.reset();
}

// A refusal made before anything started, handed over as the operation's own failure.
template<typename Result>
QCoro::Task<Result> refusal(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return Result();
}

template<>
QCoro::Task<> refusal<void>(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

} // namespace

void RemoteAdapterDriver::requireCarried(const QString &path) const
{
    const std::optional<QString> place = m_files->textNamesOnly();
    if (!place || !FileNameCodec::hasEscapedBytes(path))
        return;
    throw PelkError(QStringLiteral("The name “%1” can’t be used on %2: it holds bytes that aren’t UTF-8 text, and names "
                                   "there are text.")
                        .arg(RemoteText::visible(FileNameCodec::display(RemotePath::withoutTrailingSlashes(path).section(QLatin1Char('/'), -1))),
                             *place));
}

QCoro::Task<> RemoteAdapterDriver::makeFolder(QUrl folder)
{
    const QString path = requirePath(folder, true);
    try {
        requireCarried(path);
    } catch (const PelkError &) {
        return refusal<void>(std::current_exception());
    }
    return keeping(m_files, m_files->makeFolder(path));
}

QCoro::Task<> RemoteAdapterDriver::remove(QUrl item, bool isDirectory)
{
    return keeping(m_files, m_files->remove(requirePath(item, true), isDirectory));
}

QCoro::Task<QUrl> RemoteAdapterDriver::rename(QUrl item, QString newName)
{
    const QString from = requirePath(item, true);
    if (const std::optional<QString> problem = FilenameValidator::validate(newName))
        throw PelkError(*problem);
    const QString to = RemotePath::child(RemotePath::parent(from), newName);
    try {
        requireCarried(to);
    } catch (const PelkError &) {
        return refusal<QUrl>(std::current_exception());
    }
    return renameWith(m_files, m_scheme, m_connectionID, from, to);
}

QCoro::Task<QUrl> RemoteAdapterDriver::renameWith(std::shared_ptr<RemoteFiles> files, QString scheme, QUuid connectionID,
                                                  QString from, QString to)
{
    QCoro::Task<> renaming = files->rename(from, to);
    co_await std::move(renaming);
    co_return locationURL(scheme, connectionID, to);
}

QCoro::Task<> RemoteAdapterDriver::download(QUrl item, QString localPath, TransferProgress progress, CancellationToken token)
{
    RemoteTransferOptions options{false, std::move(progress), std::move(token)};
    return keeping(m_files, m_files->download(requirePath(item, true), std::move(localPath), std::move(options)));
}

QCoro::Task<> RemoteAdapterDriver::upload(QString localPath, QUrl folder, TransferProgress progress, CancellationToken token)
{
    const QString path = RemotePath::child(requirePath(folder, false), QFileInfo(localPath).fileName());
    try {
        requireCarried(path);
    } catch (const PelkError &) {
        return refusal<void>(std::current_exception());
    }
    RemoteTransferOptions options{false, std::move(progress), std::move(token)};
    return keeping(m_files, m_files->upload(std::move(localPath), path, std::move(options)));
}

QCoro::Task<> RemoteAdapterDriver::disconnect()
{
    if (!m_files)
        return FilesystemDriver::disconnect();
    return keeping(m_files, m_files->disconnect());
}

} // namespace Pelk
