#pragma once

#include "ArchiveEntry.h"
#include "ArchiveFormat.h"
#include "ExtractOptions.h"
#include "ExtractResult.h"

#include <Platform/CancellationToken.h>
#include <Platform/SerialQueue.h>

#include <QFuture>
#include <QList>
#include <QUrl>

#include <memory>
#include <optional>

namespace Pelk {

class PartialJournal;

// The one way into archives: lists, extracts and creates ZIP, tar and tar.gz archives. An
// actor: operations run one at a time, in order, off the caller's thread, and each returns
// a QFuture that rethrows the operation's failure (ArchiveError for the archive's own
// faults, FileSystemError for the platform's, CancelledError once the token fires).
// Hidden partial output (a new archive's temporary file, an extraction's staging folder) is
// noted in "archive_partials" beside the application's data; the service's first operation
// removes whatever a killed run left there (and LeftoverSweep does at the application's start).
class ArchiveService
{
public:
    static ArchiveService &shared();

    ArchiveService();
    // A service whose partial output is noted in journalFolder (empty: not noted).
    explicit ArchiveService(const QString &journalFolder);
    ~ArchiveService();
    ArchiveService(const ArchiveService &) = delete;
    ArchiveService &operator=(const ArchiveService &) = delete;

    // Where the application's service notes its partial output ("archive_partials" in the
    // data folder); main also settles it at start, so what a killed run left goes even when no
    // archive is touched again.
    static QString journalFolder();

    // Synchronous: the format the file's first bytes or its name show, or none.
    std::optional<ArchiveFormat> detectFormat(const QUrl &url) const;

    // The members in the archive's own order (directory order for ZIP, stream order for tar).
    QFuture<QList<ArchiveEntry>> listEntries(const QUrl &archive);

    // Writes the archive's members (or only those whose paths the given entries name) under
    // destination, made with any missing parents; resolves to the written files in archive
    // order and the members passed over. Nothing moves into the destination before the whole
    // archive has been read and checked.
    QFuture<ExtractResult> extract(const QUrl &archive, const QUrl &destination,
                                   const std::optional<QList<ArchiveEntry>> &entries = std::nullopt,
                                   const ExtractOptions &options = {});

    // Packs the sources (files or folders, each named relative to its parent) into a new
    // archive at destination, never replacing an existing file (EEXIST). Any password, even
    // an empty one, fails with encryptionNotSupported before anything is read.
    QFuture<QUrl> create(ArchiveFormat format, const QList<QUrl> &sources, const QUrl &destination,
                         const std::optional<QString> &password = std::nullopt, const CancellationToken &token = {});

    // The operations' bodies, for callers already off the main thread (tests, tools).
    static QList<ArchiveEntry> listEntriesNow(const QUrl &archive);
    static ExtractResult extractNow(const QUrl &archive, const QUrl &destination,
                                    const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options);
    static QUrl createNow(ArchiveFormat format, const QList<QUrl> &sources, const QUrl &destination,
                          const std::optional<QString> &password, const CancellationToken &token,
                          const std::shared_ptr<PartialJournal> &journal = {});

private:
    std::shared_ptr<PartialJournal> m_journal;
    SerialQueue m_queue;
};

} // namespace Pelk
