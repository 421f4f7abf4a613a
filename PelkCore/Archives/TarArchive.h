#pragma once

#include "ArchiveEntry.h"
#include "ArchiveInputStream.h"
#include "ExtractOptions.h"
#include "ExtractResult.h"

#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace Pelk {

// Reads tar streams front to back: ustar, GNU and old-style headers, GNU long names ("L",
// "K"), the path, link path, size and mtime of pax headers ("x") and GNU's base-256 numbers.
// Sparse files are read in each of GNU tar's forms (the old GNU "S" header and its extension
// blocks, pax 0.0, 0.1 and 1.0) as files of their real size with a map of the regions stored.
// Names are carried as bytes. Data that stops where a header is expected ends the tar stream;
// contents that run past the end fail with corruptedArchive "tar body overflow", a map that
// does not fit its member with "tar sparse map". A failure met in a member names it
// (ArchiveError::member). After the end the input is read to its own end, so a gzip stream's
// checks (CRC-32, length, trailing data, a cut-off end) always run.
class TarArchive
{
public:
    TarArchive() = delete;

    // The contents of the member being visited, read in chunks.
    class Body
    {
    public:
        Body(ArchiveInputStream &in, qint64 size) : m_in(in), m_remaining(size) {}
        // The next chunk (at most limit bytes), empty once the contents are read.
        QByteArrayView next(qint64 limit = qint64(1) << 20);
        qint64 remaining() const { return m_remaining; }
        void skipRest();

    private:
        ArchiveInputStream &m_in;
        qint64 m_remaining;
    };

    // A stretch of a sparse file that the archive stores; the rest of the file is zeros.
    struct Region
    {
        qint64 offset = 0;
        qint64 length = 0;
    };

    struct Member
    {
        enum class Kind { file, folder, hardLink, symbolicLink, device, fifo, socket, other };
        Kind kind = Kind::file;
        ArchiveEntry entry; // for a hard link: size 0, the target's contents are elsewhere
        QByteArray linkTarget; // hard and symbolic links: the target as stored
        // A sparse file: its stored regions in order, whose bytes the body holds one after
        // the other (entry.size is the file's real size). None for any other member.
        std::optional<std::vector<Region>> sparseMap;
    };

    // Calls visit for each member in stream order (headers that only describe the next member
    // are not members); what it leaves of a member's contents unread is passed over.
    using Visitor = std::function<void(const Member &member, Body &body)>;
    static void read(ArchiveInputStream &in, const Visitor &visit);

    // Files, folders, hard links (as files, with their target's size) and symbolic links.
    static QList<ArchiveEntry> listEntries(ArchiveInputStream &in);
    static QList<ArchiveEntry> parseEntriesOnly(QByteArrayView data);

    // Writes the chosen members (all when entries is none). Everything is first written to a
    // hidden folder inside the destination and moved into place only once the whole stream
    // has been read and checked: a failure leaves nothing behind. A hard-link member becomes a
    // second name of the file its target member made (never of anything else); a sparse file
    // keeps its holes; links, devices, FIFOs and unknown kinds are passed over and named in
    // the result. A name that comes twice holds the last member of that name.
    static ExtractResult extract(ArchiveInputStream &in, const QString &destination,
                                 const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});
    static ExtractResult extract(QByteArrayView data, const QString &destination,
                                 const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options = {});

    // An octal field: its octal digits in order, every other byte skipped.
    static quint64 readOctal(QByteArrayView block, qsizetype offset, qsizetype length);
    // A numeric field in either form: octal as readOctal, or GNU's base-256 (the first byte's
    // high bit set, two's complement big-endian). None when the value does not fit 64 bits.
    static std::optional<qint64> readNumber(QByteArrayView block, qsizetype offset, qsizetype length);
    // The "/"-joined pieces of a member path without empty and "." pieces ("\" as "/"): how a
    // hard link's target is matched with the member it names.
    static QByteArray memberKey(QByteArrayView path);
};

} // namespace Pelk
