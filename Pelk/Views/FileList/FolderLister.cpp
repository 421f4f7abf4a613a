#include "FolderLister.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Models/Preferences/PreferencesStore.h"

#include <QPromise>

#include <memory>

namespace Pelk {

namespace {

// Hands a driver's listing to a future: the complete listing, or the error it failed with.
QCoro::Task<> collectListing(ListingStream stream, std::shared_ptr<QPromise<QList<FileEntry>>> promise)
{
    std::optional<ListingEvent> end;
    for (;;) {
        QCoro::Task<std::optional<ListingEvent>> next = stream.next();
        std::optional<ListingEvent> event = co_await next;
        if (!event)
            break;
        if (event->kind != ListingEvent::Kind::chunk) {
            end = std::move(event);
            break;
        }
    }
    if (end && end->kind == ListingEvent::Kind::complete)
        promise->addResult(std::move(end->entries));
    else if (end)
        promise->setException(end->error);
    else
        promise->setException(std::make_exception_ptr(PelkError(QStringLiteral("The folder could not be read."))));
    promise->finish();
}

QFuture<QList<FileEntry>> listThroughDriver(const QUrl &folder, bool showHidden)
{
    // A watched location is served from the snapshot cache, as the file list's rows are.
    if (FilesystemDrivers::capabilitiesOf(folder).testFlag(DriverCapability::Watch))
        return FilesystemActor::shared().list(folder, showHidden, true);
    auto promise = std::make_shared<QPromise<QList<FileEntry>>>();
    promise->start();
    QFuture<QList<FileEntry>> future = promise->future();
    const std::shared_ptr<FilesystemDriver> driver = FilesystemDrivers::shared().driverFor(folder);
    if (!driver) {
        promise->setException(std::make_exception_ptr(UnsupportedOperationError()));
        promise->finish();
        return future;
    }
    ListingOptions options;
    options.showHidden = showHidden;
    ListingStream stream = driver->list(folder, options);
    collectListing(std::move(stream), promise); // named first: no temporary becomes a coroutine argument
    return future;
}

} // namespace

FolderLister defaultFolderLister()
{
    return &listThroughDriver;
}

bool showsHiddenFiles()
{
    return PreferencesStore::shared().showHiddenFiles();
}

} // namespace Pelk
