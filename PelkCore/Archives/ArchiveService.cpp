#include "ArchiveService.h"

#include "Services/CoreServices.h"

#include "ArchiveError.h"
#include "ArchiveFormatDetector.h"
#include "ArchiveOutputFile.h"
#include "CompressionEngine.h"
#include "GunzipInputStream.h"
#include "GzipSink.h"
#include "TarArchive.h"
#include "TarWriter.h"
#include "ZipArchive.h"
#include "ZipWriter.h"

#include <Platform/FileOps.h>

#include <memory>

namespace Pelk {

namespace {

// The format to read, or the error that says why it cannot be read.
ArchiveFormat readableFormat(const QUrl &archive)
{
    const std::optional<ArchiveFormat> format = ArchiveFormatDetector::detect(archive);
    if (!format || *format == ArchiveFormat::unknown)
        throw ArchiveError::unknownFormat();
    if (*format != ArchiveFormat::zip && *format != ArchiveFormat::tar && *format != ArchiveFormat::tarGz)
        throw ArchiveError::unsupportedFormat(*format);
    return *format;
}

// The tar stream of a tar or tar.gz file.
std::unique_ptr<ArchiveInputStream> tarStream(ArchiveFormat format, const ArchiveByteSource &source, qint64 inflateLimit)
{
    if (format == ArchiveFormat::tarGz)
        return std::make_unique<GunzipInputStream>(source, inflateLimit);
    return std::make_unique<SourceInputStream>(source);
}

} // namespace

ArchiveService &ArchiveService::shared()
{
    return CoreServices::current().archives();
}

ArchiveService::ArchiveService() : m_queue(QStringLiteral("pelk.archives")) {}

std::optional<ArchiveFormat> ArchiveService::detectFormat(const QUrl &url) const
{
    return ArchiveFormatDetector::detect(url);
}

QList<ArchiveEntry> ArchiveService::listEntriesNow(const QUrl &archive)
{
    const QString path = FileOps::localPath(archive);
    const ArchiveFormat format = readableFormat(archive);
    const FileByteSource source(path);
    if (format == ArchiveFormat::zip)
        return ZipArchive::listEntries(source);
    return TarArchive::listEntries(*tarStream(format, source, CompressionEngine::defaultInflateLimit));
}

QList<QUrl> ArchiveService::extractNow(const QUrl &archive, const QUrl &destination,
                                       const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const QString path = FileOps::localPath(archive);
    const QString destinationPath = FileOps::localPath(destination);
    const ArchiveFormat format = readableFormat(archive);
    const FileByteSource source(path);
    if (format == ArchiveFormat::zip)
        return ZipArchive::extract(source, destinationPath, entries, options);
    return TarArchive::extract(*tarStream(format, source, options.inflateLimit), destinationPath, entries, options);
}

QUrl ArchiveService::createNow(ArchiveFormat format, const QList<QUrl> &sources, const QUrl &destination,
                               const std::optional<QString> &password, const CancellationToken &token)
{
    if (password)
        throw ArchiveError::encryptionNotSupported();
    switch (format) {
    case ArchiveFormat::zip:
        return ZipWriter::create(sources, destination, token);
    case ArchiveFormat::tar:
    case ArchiveFormat::tarGz: {
        ArchiveOutputFile out(FileOps::localPath(destination));
        if (format == ArchiveFormat::tarGz) {
            GzipSink gzip(out);
            TarWriter::write(sources, gzip, token);
            gzip.finish();
        } else {
            TarWriter::write(sources, out, token);
        }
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

QFuture<QList<QUrl>> ArchiveService::extract(const QUrl &archive, const QUrl &destination,
                                             const std::optional<QList<ArchiveEntry>> &entries,
                                             const ExtractOptions &options)
{
    return m_queue.run([archive, destination, entries, options] {
        return extractNow(archive, destination, entries, options);
    });
}

QFuture<QUrl> ArchiveService::create(ArchiveFormat format, const QList<QUrl> &sources, const QUrl &destination,
                                     const std::optional<QString> &password, const CancellationToken &token)
{
    return m_queue.run([format, sources, destination, password, token] {
        return createNow(format, sources, destination, password, token);
    });
}

} // namespace Pelk
