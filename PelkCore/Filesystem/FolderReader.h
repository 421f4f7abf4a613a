#pragma once

#include "FileEntry.h"

#include "Platform/CancellationToken.h"

#include <QList>
#include <QSet>
#include <QUrl>

#include <functional>
#include <vector>

namespace Pelk {

// Reads one local folder into sorted FileEntry values: opendir/readdir for the names, one
// statx per child relative to the folder's descriptor for its values. Large folders are read
// in batches that several pool threads stat and build at once, while the names are still being
// read; batches are handed on in listing order.
//
// What an entry says, on Linux:
// - isDirectory: the child is a folder, or a symbolic link whose target is a folder (such a link
//   is browsed into, as every Linux file manager does); a mount point whose values cannot be
//   read (a file system the user may not stat) counts as a folder too. Files on mounted file
//   systems keep their real kind: only a mount point itself is a volume.
// - size, dates and type of a link are its target's; a dangling link is a file with the link's
//   own size. Folders have size 0.
// - creationDate is the birth time where the file system keeps one.
// - contentTypeIdentifier: "public.folder" for folders, else from the name (TypeIdentifiers),
//   "public.unix-executable" for an executable without a known extension, "public.item" for
//   devices, sockets and pipes.
//
// Opening the folder: a path that fails with ENOTDIR is tried once more in its lexically
// cleaned form (a path such as "notes.txt/.." means the folder holding notes.txt, while the
// kernel refuses to pass through the file); the retry's error is the one thrown.
class FolderReader
{
public:
    // Receives each chunk, sorted within itself; false stops the read (the consumer went away).
    using ChunkSink = std::function<bool(QList<FileEntry> chunk)>;

    struct Options
    {
        bool showHidden = false;
        int chunkSize = 0;        // with a sink: entries per chunk, <= 0 makes every entry its own
        bool retryByPath = true;  // the ENOTDIR retry
        CancellationToken token;
        // An earlier listing of the folder: its names and its folder's location are reused for
        // the entries that still have them (an unchanged folder read again allocates no name).
        QList<FileEntry> earlier;
        // A list's first rows: as soon as every name is read (and before the rest is stat'ed),
        // firstRowsSink receives the firstRows entries that come first in a list ordered by
        // name: folders first, then the names in natural order (Collation::Order::Natural;
        // descending when firstRowsDescending), ties by the name's code units. The chunk sink,
        // when given, then receives the rest in chunks (each sorted within itself), all of
        // which sort after the first rows. A folder with no more entries than that gets no
        // first rows, only its chunks. Returning false stops the read as the chunk sink does.
        int firstRows = 0;
        bool firstRowsDescending = false;
        ChunkSink firstRowsSink;
        // Puts the folder's watch in place (when the caller has not) and waits until it stands.
        // The read calls it before it stats any entry, with one exception: in a folder whose
        // entries have not changed lately, a list's first rows may be read and handed on first.
        // Once the watch stands, the folder's times say whether the names changed meanwhile
        // (then every name is read again) and the first rows are stat'ed again; when what was
        // handed on is not what the folder holds, rowsRestated is called, the chunk sink gets
        // nothing more after a change of names, and the listing returned is the folder's.
        std::function<void()> watched;
        std::function<void()> rowsRestated;
        // How many readers share the names of a large folder whose names can be read in
        // slices (0: as many as suit the machine, at most four).
        int nameReaders = 0;
    };

    // The folder's entries, folders first, then by name (Collation, case-insensitive), stable
    // in listing order. Throws NotLocalFileError for a URL that is not a local file: one,
    // FileSystemError when the folder cannot be opened or read, and
    // CancelledError when the token fires or the sink refuses a chunk.
    static QList<FileEntry> read(const QUrl &folder, const Options &options, const ChunkSink &sink = {});

    // Sorts any list of entries the same way (stable).
    static void sort(QList<FileEntry> &entries);

    // The named children of a folder as they are now, each made as a listing makes it (one
    // statx each; hidden names too), and the places of those that no longer exist (their
    // folder and name, nothing else). location, when it is the folder's, is shared by the
    // entries. Throws FileSystemError when the folder itself cannot be opened.
    struct Named
    {
        QList<FileEntry> present;
        QList<FileEntry> vanished;
        QSet<QString> listedHidden; // the leaf names among them that the folder's .hidden lists
    };
    static Named readNamed(const QUrl &folder, const std::vector<QByteArray> &names,
                           const FileEntryLocationPtr &location = {});
};

} // namespace Pelk
