#pragma once

#include "ArchiveByteSource.h"
#include "ArchiveEntry.h"
#include "ExtractOptions.h"

#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <optional>

namespace Pelk {

// Reads ZIP archives: the central directory, stored and deflated members, and extraction
// under a destination. Every number in the archive is untrusted: ranges are checked against
// the real size before use, each member's output is held to its recorded size and CRC-32,
// members whose data overlap are refused, and a total inflate limit stops decompression bombs.
class ZipArchive
{
public:
    ZipArchive() = delete;

    struct CentralRecord
    {
        ArchiveEntry entry;
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 uncompressedSize = 0;
        quint32 localHeaderOffset = 0;
    };

    static QList<CentralRecord> parseCentralDirectory(const ArchiveByteSource &source);
    static QList<CentralRecord> parseCentralDirectory(QByteArrayView data);

    // A member's uncompressed contents, checked against its recorded size and CRC-32, read
    // through the caller's reused buffers. limit caps the output (decompression bombs).
    static QByteArrayView readPayload(const CentralRecord &record, const ArchiveByteSource &source, qint64 limit,
                                      QByteArray &compressed, QByteArray &contents);
    static QByteArray readPayload(const CentralRecord &record, QByteArrayView data,
                                  qint64 limit = CompressionEngine::defaultInflateLimit);

    static QList<ArchiveEntry> listEntries(const ArchiveByteSource &source);
    static QList<ArchiveEntry> listEntries(QByteArrayView data);

    // Writes the chosen members (all when entries is none) and returns the written files in
    // directory order. Every path, the member layout and encryption are checked before the
    // first write; members are then decoded and written side by side.
    static QList<QUrl> extract(const ArchiveByteSource &source, const QString &destination,
                               const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});
    static QList<QUrl> extract(const QUrl &archiveUrl, const QUrl &destination,
                               const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});
    static QList<QUrl> extract(QByteArrayView data, const QString &destination,
                               const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});
};

} // namespace Pelk
