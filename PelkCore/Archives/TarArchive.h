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

namespace Pelk {

// Reads tar streams front to back: ustar, GNU and old-style headers, GNU long names ("L",
// "K"), the path, link path, size and mtime of pax headers ("x") and GNU's base-256 numbers.
// Names are carried as bytes. Data that stops where a header is expected ends the tar stream;
// contents that run past the end fail with corruptedArchive "tar body overflow". After the
// end the input is read to its own end, so a gzip stream's checks (CRC-32, length, trailing
// data, a cut-off end) always run.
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

    struct Member
    {
        enum class Kind { file, folder, hardLink, symbolicLink, device, fifo, socket, other };
        Kind kind = Kind::file;
        ArchiveEntry entry; // for a hard link: size 0, the target's contents are elsewhere
        QByteArray linkTarget; // hard and symbolic links: the target as stored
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
    // copy of its target member; links, devices, FIFOs and unknown kinds are passed over and
    // named in the result. A name that comes twice holds the last member of that name.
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
