/*
 * Checks requests and picks the code that carries them out: ZIP goes to ZipArchive and ZipWriter,
 * tar and tar.gz to TarArchive and TarWriter over a plain or gzip stream. listEntries(), extract()
 * and create() only pack their arguments into a job for m_queue; the static functions ending in
 * Now do the work without touching the service's members. The queue runs one job at a time, and
 * the constructor posts the journal's recovery first, ahead of any operation.
 */
#include "ArchiveService.h"

#include "Services/CoreServices.h"

#include "ArchiveError.h"
#include "ArchiveFormatDetector.h"
#include "ArchiveOutputFile.h"
#include "GunzipInputStream.h"
#include "GzipSink.h"
#include "TarArchive.h"
#include "TarWriter.h"
#include "ZipArchive.h"
#include "ZipWriter.h"

#include <Platform/FileOps.h>
#include <Platform/Paths.h>
#include <Platform/PartialJournal.h>

#include <memory>

namespace Pelk {

namespace {

// The format to read, or the error that says why it cannot be read.
ArchiveFormat readableFormat(const QUrl &archive)
{
    // A rar file ends in unsupportedFormat, which carries the format; plain text in a.txt ends in
    // unknownFormat.
    const std::optional<ArchiveFormat> format = ArchiveFormatDetector::detect(archive);
    if (!format || *format == ArchiveFormat::unknown)
        throw ArchiveError::unknownFormat();
    if (*format != ArchiveFormat::zip && *format != ArchiveFormat::tar && *format != ArchiveFormat::tarGz)
        throw ArchiveError::unsupportedFormat(*format);
    return *format;
}

// The tar stream of a tar or tar.gz file.
std::unique_ptr<ArchiveInputStream> tarStream(ArchiveFormat format, const ArchiveByteSource &source)
{
    if (format == ArchiveFormat::tarGz)
        return std::make_unique<GunzipInputStream>(source);
    // SourceInputStream keeps a reference, so the source must outlive the stream returned.
    return std::make_unique<SourceInputStream>(source);
}

} // namespace

ArchiveService &ArchiveService::shared()
{
    return CoreServices::current().archives();
}

QString ArchiveService::journalFolder()
{
    return Paths::dataFile(QStringLiteral("archive_partials"));
}

ArchiveService::ArchiveService() : ArchiveService(journalFolder()) {}

ArchiveService::ArchiveService(const QString &journalFolder)
    : m_journal(std::make_shared<PartialJournal>(journalFolder)), m_queue(QStringLiteral("pelk.archives"))
{
    // What a killed run left goes first, before anything can run again.
    m_queue.post([journal = m_journal] { journal->recover(); });
}

ArchiveService::~ArchiveService() = default;

std::optional<ArchiveFormat> ArchiveService::detectFormat(const QUrl &url) const
{
    return ArchiveFormatDetector::detect(url);
}

QList<ArchiveEntry> ArchiveService::listEntriesNow(const QUrl &archive)
{
    // Comes first so that a URL that is not a local file fails here; readableFormat() would judge
    // it by name alone.
    const QString path = FileOps::localPath(archive);
    const ArchiveFormat format = readableFormat(archive);
    const FileByteSource source(path);
    if (format == ArchiveFormat::zip)
        return ZipArchive::listEntries(source);
    // The stream is a temporary that lives until listEntries() returns, and source outlives it.
    return TarArchive::listEntries(*tarStream(format, source));
}

ExtractResult ArchiveService::extractNow(const QUrl &archive, const QUrl &destination,
                                       const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const QString path = FileOps::localPath(archive);
    const QString destinationPath = FileOps::localPath(destination);
    const ArchiveFormat format = readableFormat(archive);
    const FileByteSource source(path);
    if (format == ArchiveFormat::zip)
        return ZipArchive::extract(source, destinationPath, entries, options);
    return TarArchive::extract(*tarStream(format, source), destinationPath, entries, options);
}

QUrl ArchiveService::createNow(ArchiveFormat format, const QList<QUrl> &sources, const QUrl &destination,
                               const std::optional<QString> &password, const CancellationToken &token,
                               const std::shared_ptr<PartialJournal> &journal)
{
    if (password)
        throw ArchiveError::encryptionNotSupported();
    switch (format) {
    case ArchiveFormat::zip:
        return ZipWriter::create(sources, destination, token, journal);
    case ArchiveFormat::tar:
    case ArchiveFormat::tarGz: {
        // Until commit() the data sits in a temporary file that goes when out is destroyed, so an
        // exception from a step below leaves no archive at the destination.
        ArchiveOutputFile out(FileOps::localPath(destination), journal);
        if (format == ArchiveFormat::tarGz) {
            GzipSink gzip(out);
            TarWriter::write(sources, gzip, token);
            // Must precede commit(): a gzip stream ends with a checksum and length, and out takes
            // no bytes once closed.
            gzip.finish();
        } else {
            TarWriter::write(sources, out, token);
        }
        // The last point at which a cancel is seen; after it the archive appears at the
        // destination.
        token.throwIfCancelled();
        out.commit();
        return destination;
    }
    default:
        throw ArchiveError::unsupportedFormat(format);
    }
}

QFuture<QList<ArchiveEntry>> ArchiveService::listEntries(const QUrl &archive)
{
    return m_queue.run([archive] { return listEntriesNow(archive); });
}

QFuture<ExtractResult> ArchiveService::extract(const QUrl &archive, const QUrl &destination,
                                               const std::optional<QList<ArchiveEntry>> &entries,
                                               const ExtractOptions &options)
{
    ExtractOptions noted = options;
    // A caller's own journal wins; otherwise the service's is used, which the constructor's
    // recovery job covers.
    if (!noted.journal)
        noted.journal = m_journal;
    return m_queue.run([archive, destination, entries, noted] { return extractNow(archive, destination, entries, noted); });
}

QFuture<QUrl> ArchiveService::create(ArchiveFormat format, const QList<QUrl> &sources, const QUrl &destination,
                                     const std::optional<QString> &password, const CancellationToken &token)
{
    // Everything is captured by value, since the job may run after the caller's arguments are
    // gone.
    return m_queue.run([format, sources, destination, password, token, journal = m_journal] {
        return createNow(format, sources, destination, password, token, journal);
    });
}

} // namespace Pelk
