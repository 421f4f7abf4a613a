#pragma once

#include "ArchiveByteSource.h"
#include "ArchiveEntry.h"
#include "ExtractOptions.h"
#include "ExtractResult.h"

#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <optional>

namespace Pelk {

// Reads ZIP archives: the central directory, stored and deflated members, and extraction
// under a destination, ZIP64 included (the ZIP64 end record for more than 65,535 members or
// a directory past 4 GiB; each record's ZIP64 extra field for sizes and offsets past 4 GiB).
// Every number in the archive is untrusted: ranges are checked against the real size before
// use, the directory must hold exactly the records its end record counts, each member's
// output is held to its recorded size and CRC-32, and members whose data overlap (the
// overlapping-file bomb) are refused. Members are decoded as streams, so memory stays a few
// buffers whatever the sizes.
class ZipArchive
{
public:
    ZipArchive() = delete;

    struct CentralRecord
    {
        ArchiveEntry entry; // pathBytes: the name as extraction writes it
        QByteArray nameBytes; // the name as stored
        quint16 madeBy = 0;
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        // The ZIP64 extra field's figures where the record's own fields hold 0xFFFFFFFF.
        qint64 compressedSize = 0;
        qint64 uncompressedSize = 0;
        quint32 externalAttributes = 0;
        qint64 localHeaderOffset = 0;
    };

    // What a member holds, from its folder flag and, for archives made on Unix, the file type
    // in the upper half of its external attributes.
    enum class MemberKind { file, folder, symbolicLink };
    static MemberKind kindOf(const CentralRecord &record);

    // Reads only the end records and the central directory (its recorded size, checked
    // against the file), never the members. A directory holding more or fewer records than
    // its end record counts is damage (corruptedArchive "central directory count mismatch",
    // "central header truncated"), never a shorter list.
    static QList<CentralRecord> parseCentralDirectory(const ArchiveByteSource &source);
    static QList<CentralRecord> parseCentralDirectory(QByteArrayView data);

    // Where the member's data start, after its local header; corruptedArchive "local header
    // bad" or "payload range" when the header or the data lie outside the archive.
    static qint64 dataOffset(const CentralRecord &record, const ArchiveByteSource &source, QByteArray &buffer);

    static QList<ArchiveEntry> listEntries(const ArchiveByteSource &source);
    static QList<ArchiveEntry> listEntries(QByteArrayView data);

    // Writes the chosen members (all when entries is none). Every path, the member layout,
    // encryption and the space the recorded sizes need are checked before the first write;
    // members are then decoded side by side into a hidden folder inside the destination and
    // moved into place when all are done. A name that comes twice holds the last member of
    // that name, as "unzip -o" leaves it; links and special files are named in the result.
    static ExtractResult extract(const ArchiveByteSource &source, const QString &destination,
                                 const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});
    static ExtractResult extract(const QUrl &archiveUrl, const QUrl &destination,
                                 const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});
    static ExtractResult extract(QByteArrayView data, const QString &destination,
                                 const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});
};

} // namespace Pelk
