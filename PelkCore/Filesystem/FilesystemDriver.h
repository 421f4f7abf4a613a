#pragma once

#include "FileEntry.h"

#include "Platform/AsyncStream.h"
#include "Platform/CancellationToken.h"
#include "Platform/PelkError.h"

#include <QCoro/QCoroTask>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>

namespace Pelk {

// What a location can do. Views ask the driver of a location for these instead of testing the
// URL's scheme, so a new kind of location needs no change in any view.
enum class DriverCapability : quint32 {
    Watch = 1 << 0,       // changes of a listed folder are announced (local folders)
    Rename = 1 << 1,
    Trash = 1 << 2,       // moved to a Trash it can be put back from
    Remove = 1 << 3,      // removed for good
    MakeFolder = 1 << 4,
    Sizes = 1 << 5,       // folder sizes and item counts can be walked
    Thumbnails = 1 << 6,  // file contents can be read for thumbnails and previews
    LocalPaths = 1 << 7,  // items are local files: open, drag out, reveal, terminal, archives
    Download = 1 << 8,    // a file can be copied to a local path
    Upload = 1 << 9,      // a local file can be copied into a folder of the location
};
Q_DECLARE_FLAGS(DriverCapabilities, DriverCapability)
Q_DECLARE_OPERATORS_FOR_FLAGS(DriverCapabilities)

// One event of a listing stream. A stream says what it carries: when ListingOptions::firstRows
// asks for them, first one `firstRows` event; then any number of chunks (after first rows, the
// rest of the folder); then exactly one `complete` (the whole listing, in the listing order) or
// one `failed` (the error; the chunks already delivered stay valid and are shown with it).
struct ListingEvent
{
    enum class Kind { chunk, firstRows, complete, failed };

    Kind kind = Kind::chunk;
    QList<FileEntry> entries;   // chunk: the new entries; complete: every entry
    std::exception_ptr error;   // failed: a PelkError (rethrow it to read its message())
    // complete: the first rows and chunks sent before are not all the folder's as it is (it
    // changed while they were read); this listing is, and replaces them.
    bool restated = false;

    static ListingEvent chunkOf(QList<FileEntry> entries) { return {Kind::chunk, std::move(entries), {}}; }
    static ListingEvent firstRowsOf(QList<FileEntry> entries) { return {Kind::firstRows, std::move(entries), {}}; }
    static ListingEvent completeWith(QList<FileEntry> entries, bool restated = false)
    {
        return {Kind::complete, std::move(entries), {}, restated};
    }
    static ListingEvent failure(std::exception_ptr error) { return {Kind::failed, {}, std::move(error)}; }

    // The sentence of a failed event's error (its PelkError message, else a generic sentence).
    QString errorMessage() const;
};

using ListingStream = AsyncStream<ListingEvent>;

struct ListingOptions
{
    bool showHidden = false;
    int chunkSize = 200; // at most this many entries per chunk
    bool chunks = true;  // false: only the complete listing (or the failure), for rows already shown
    // An earlier complete listing of the same folder, when the caller has one: a driver may reuse
    // what the new entries share with it (their names, the folder's location), so that listing
    // an unchanged folder again allocates next to nothing. Never changes what is listed.
    QList<FileEntry> earlier;
    // A list ordered by name may ask for its first rows: a driver that can sends, as soon as it
    // knows every name and before it has read everything else, one `firstRows` event with the
    // firstRows entries that come first (folders first, then the names in natural order,
    // descending when asked; FolderReader::Options says it exactly); its chunks then hold the
    // rest (all of which sorts after them), and the complete listing holds them too. A driver
    // that cannot ignores it; a folder with no more entries gets only chunks.
    int firstRows = 0;
    bool firstRowsDescending = false;
    // false: a listing read once and kept nowhere, for a caller that shows nothing that must stay
    // current: it is neither stored in the cache nor watched, so a local one reads on one pool
    // thread and starts no other (no cache strand, no watch reader).
    bool keep = true;
};

// Reported while a file is copied to or from a location: bytes done, bytes in all (0 unknown).
using TransferProgress = std::function<void(qint64 done, qint64 total)>;

// Thrown by an operation the location does not offer (its capability is absent).
class UnsupportedOperationError : public PelkError
{
public:
    UnsupportedOperationError() : PelkError(QStringLiteral("This location does not support that operation.")) {}
};

// The one interface through which a pane lists and changes a location, local or remote. A
// driver serves the URLs of its schemes; remote drivers are one per connection (the URL's host
// is the connection's id) and keep no current folder: every call names its URL, so the tabs
// that share a connection never disturb one another.
//
// Streams are created on the calling thread (normally the main thread) and consumed there.
// Operations are coroutines awaited on the calling thread; they throw the driver's own typed
// error, whose message() the caller shows unchanged.
class FilesystemDriver
{
public:
    virtual ~FilesystemDriver() = default;

    virtual DriverCapabilities capabilities(const QUrl &location) const = 0;

    // Lists the folder at `folder`: chunks, then one complete or failed event. Entries carry URLs
    // of the folder's scheme and host. Dropping the stream stops the listing.
    virtual ListingStream list(const QUrl &folder, const ListingOptions &options) = 0;

    // Each throws UnsupportedOperationError unless the matching capability is offered.
    virtual QCoro::Task<> makeFolder(QUrl folder);
    virtual QCoro::Task<> remove(QUrl item, bool isDirectory);
    virtual QCoro::Task<QUrl> rename(QUrl item, QString newName); // gives the item's new URL
    virtual QCoro::Task<> download(QUrl item, QString localPath, TransferProgress progress, CancellationToken token);
    virtual QCoro::Task<> upload(QString localPath, QUrl folder, TransferProgress progress, CancellationToken token);
    // Ends connections and helper processes; bounded, never blocks the calling thread.
    virtual QCoro::Task<> disconnect();
};

} // namespace Pelk
