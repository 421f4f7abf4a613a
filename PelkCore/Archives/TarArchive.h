#pragma once

#include "ArchiveEntry.h"
#include "ExtractOptions.h"

#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <optional>

namespace Pelk {

// Reads tar streams: ustar and old-style headers, GNU long names ("L") and the path, size and
// mtime of pax headers ("x"); every other kind of member (links, devices) is passed over.
class TarArchive
{
public:
    TarArchive() = delete;

    struct TarRecord
    {
        ArchiveEntry entry;
        qint64 bodyOffset = 0; // the contents are data[bodyOffset, bodyOffset + entry.size)
    };

    // All records in stream order. Data that stops where a header is expected ends the
    // stream; contents that run past the end fail with corruptedArchive "tar body overflow".
    static QList<TarRecord> parseInternal(QByteArrayView data);
    static QList<ArchiveEntry> parseEntriesOnly(QByteArrayView data);

    // Writes the chosen members (all when entries is none) and returns the written files in
    // stream order. The whole stream is parsed and every path checked before the first write.
    static QList<QUrl> extract(QByteArrayView data, const QString &destination,
                               const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});

    // A numeric field: its octal digits in order, every other byte skipped.
    static quint64 readOctal(QByteArrayView block, qsizetype offset, qsizetype length);
};

} // namespace Pelk
