#pragma once

#include "ArchiveEntry.h"
#include "ArchiveInputStream.h"
#include "ExtractOptions.h"

#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace Pelk {

// Reads tar streams front to back: ustar and old-style headers, GNU long names ("L") and the
// path, size and mtime of pax headers ("x"); every other kind of member (links, devices) is
// passed over. Data that stops where a header is expected ends the stream; contents that run
// past the end fail with corruptedArchive "tar body overflow".
class TarArchive
{
public:
    TarArchive() = delete;

    // The contents of the member being visited, read in chunks.
    class Body
    {
    public:
        Body(ArchiveInputStream &in, qint64 size) : m_in(in), m_remaining(size) {}
        // The next chunk, empty once the contents are read.
        QByteArrayView next();
        qint64 remaining() const { return m_remaining; }
        void skipRest();

    private:
        ArchiveInputStream &m_in;
        qint64 m_remaining;
    };

    // Calls visit for each file and folder member in stream order; what it leaves of a
    // member's contents unread is passed over.
    using Visitor = std::function<void(const ArchiveEntry &entry, Body &body)>;
    static void read(ArchiveInputStream &in, const Visitor &visit);

    static QList<ArchiveEntry> listEntries(ArchiveInputStream &in);
    static QList<ArchiveEntry> parseEntriesOnly(QByteArrayView data);

    // Writes the chosen members (all when entries is none) and returns the written files in
    // stream order. Everything is first written to a hidden folder inside the destination and
    // moved into place only once the whole stream has been read and checked: a failure
    // leaves nothing behind.
    static QList<QUrl> extract(ArchiveInputStream &in, const QString &destination,
                               const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});
    static QList<QUrl> extract(QByteArrayView data, const QString &destination,
                               const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});

    // A numeric field: its octal digits in order, every other byte skipped.
    static quint64 readOctal(QByteArrayView block, qsizetype offset, qsizetype length);
};

} // namespace Pelk
