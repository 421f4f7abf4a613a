#include "TarArchive.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"
#include "TarExtraction.h"
#include "TarSparseMap.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace Pelk {

namespace {

constexpr qint64 kBlock = 512;
constexpr qint64 kMetaLimit = qint64(1) << 20; // pax and long-name data read; the rest is passed over

bool isZeroBlock(QByteArrayView block)
{
    return std::all_of(block.begin(), block.end(), [](char c) { return c == 0; });
}

QByteArray readCString(QByteArrayView block, qsizetype offset, qsizetype length)
{
    QByteArrayView field = block.sliced(offset, length);
    const qsizetype nul = field.indexOf('\0');
    return (nul >= 0 ? field.first(nul) : field).toByteArray();
}

// What pax extended headers may set for the next member.
struct PaxOverrides
{
    std::optional<QByteArray> path;
    std::optional<QByteArray> linkPath;
    std::optional<qint64> size;
    std::optional<qint64> mtime;
    TarSparseMap sparse; // GNU tar's sparse records, pax 0.0, 0.1 and 1.0
    bool badSize = false;
};

// Records of the form "LENGTH KEY=VALUE\n"; a malformed record ends the parse of the header.
// Values are kept as bytes: a path is UTF-8 or, with hdrcharset=BINARY, the file system's own.
PaxOverrides parsePax(QByteArrayView body)
{
    PaxOverrides pax;
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype space = body.indexOf(' ', at);
        if (space < 0 || space - at > 18)
            break;
        bool ok = false;
        const qint64 length = body.sliced(at, space - at).toLongLong(&ok);
        if (!ok || length <= space - at + 1 || length > body.size() - at)
            break;
        const QByteArrayView record = body.sliced(space + 1, at + length - space - 1);
        at += length;
        const qsizetype equals = record.indexOf('=');
        if (equals < 0 || !record.endsWith('\n'))
            continue;
        const QByteArrayView key = record.first(equals);
        const QByteArrayView value = record.sliced(equals + 1, record.size() - equals - 2);
        if (pax.sparse.takePaxRecord(key, value))
            continue;
        if (key == "path") {
            pax.path = value.toByteArray();
        } else if (key == "linkpath") {
            pax.linkPath = value.toByteArray();
        } else if (key == "size") {
            const qint64 size = value.toLongLong(&ok);
            pax.badSize = !ok || size < 0; // said when the member is reached, so that the failure names it
            if (!pax.badSize)
                pax.size = size;
        } else if (key == "mtime") {
            const qsizetype dot = value.indexOf('.');
            const qint64 seconds = (dot >= 0 ? value.first(dot) : value).toLongLong(&ok);
            if (ok)
                pax.mtime = seconds;
        }
    }
    return pax;
}

std::optional<QDateTime> dateOf(qint64 seconds)
{
    // Dates far outside any calendar are as good as none.
    if (seconds == 0 || seconds < -(qint64(1) << 40) || seconds > (qint64(1) << 40))
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QByteArray readMeta(TarArchive::Body &body)
{
    QByteArray meta;
    while (meta.size() < kMetaLimit) {
        const QByteArrayView piece = body.next();
        if (piece.isEmpty())
            break;
        meta.append(piece);
    }
    return meta;
}

QByteArray untilNul(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul >= 0 ? bytes.left(nul) : bytes;
}

struct Header
{
    QByteArray path;
    QByteArray linkTarget;
    qint64 size = 0; // the bytes the member stores
    qint64 mtime = 0;
    char typeflag = 0;
    std::optional<TarSparseMap> sparse;
};

Header parseHeader(QByteArrayView block)
{
    Header header;
    const QByteArray name = readCString(block, 0, 100);
    // The prefix field exists in ustar headers only; GNU headers keep other data there.
    const bool ustar = block.sliced(257, 6) == QByteArrayView("ustar\0", 6);
    const QByteArray prefix = ustar ? readCString(block, 345, 155) : QByteArray();
    header.path = prefix.isEmpty() ? name : prefix + '/' + name;
    header.linkTarget = readCString(block, 157, 100);
    const std::optional<qint64> size = TarArchive::readNumber(block, 124, 12);
    if (!size || *size < 0)
        throw ArchiveError::corruptedArchive(QStringLiteral("tar size field")).inMember(ArchiveNames::display(header.path));
    header.size = *size;
    header.mtime = TarArchive::readNumber(block, 136, 12).value_or(0);
    header.typeflag = block[156];
    return header;
}

// The next header block, passing over a lone zero block; none at the end of the tar stream.
std::optional<QByteArrayView> nextHeaderBlock(ArchiveInputStream &in, QByteArray &buffer)
{
    QByteArrayView block = in.readExactly(kBlock, buffer);
    if (block.size() < kBlock)
        return std::nullopt;
    if (!isZeroBlock(block))
        return block;
    block = in.readExactly(kBlock, buffer);
    if (block.size() < kBlock || isZeroBlock(block))
        return std::nullopt;
    return block;
}

TarArchive::Member::Kind kindOf(char type)
{
    using Kind = TarArchive::Member::Kind;
    switch (type) {
    case 0: case '0': case '7': case 'S': return Kind::file; // S: GNU's sparse file
    case '5': case 'D': return Kind::folder; // D: GNU's folder with a list of its names
    case '1': return Kind::hardLink;
    case '2': return Kind::symbolicLink;
    case '3': case '4': return Kind::device;
    case '6': return Kind::fifo;
    default: return Kind::other;
    }
}

// What the meta headers before a member carry over to it.
struct Pending
{
    std::optional<QByteArray> longName;
    std::optional<QByteArray> longLink;
    PaxOverrides pax;

    void applyTo(Header &header)
    {
        if (pax.path)
            header.path = *pax.path;
        if (longName)
            header.path = *longName;
        if (pax.sparse.isSparse()) {
            if (pax.sparse.name())
                header.path = *pax.sparse.name(); // the header holds a made-up name
            header.sparse = std::move(pax.sparse);
        }
        if (pax.badSize)
            throw ArchiveError::corruptedArchive(QStringLiteral("tar size field")).inMember(ArchiveNames::display(header.path));
        if (pax.linkPath)
            header.linkTarget = *pax.linkPath;
        if (longLink)
            header.linkTarget = *longLink;
        if (pax.size)
            header.size = *pax.size;
        if (pax.mtime)
            header.mtime = *pax.mtime;
        *this = {};
    }
};

} // namespace

quint64 TarArchive::readOctal(QByteArrayView block, qsizetype offset, qsizetype length)
{
    quint64 value = 0;
    for (char c : block.sliced(offset, length)) {
        if (c >= '0' && c <= '7')
            value = (value << 3) | quint64(c - '0'); // 12 bytes hold at most 36 bits
    }
    return value;
}

std::optional<qint64> TarArchive::readNumber(QByteArrayView block, qsizetype offset, qsizetype length)
{
    const QByteArrayView field = block.sliced(offset, length);
    const auto first = quint8(field[0]);
    if (!(first & 0x80))
        return qint64(readOctal(block, offset, length));
    // Base-256: the first byte's lower seven bits, sign-extended, then the other bytes.
    const bool negative = first & 0x40;
    unsigned __int128 value = negative ? ~static_cast<unsigned __int128>(0) : 0;
    value = (value << 8) | quint8(negative ? (first | 0x80) : (first & 0x7F));
    for (qsizetype i = 1; i < field.size(); ++i)
        value = (value << 8) | quint8(field[i]);
    const auto signedValue = static_cast<__int128>(value);
    if (signedValue > std::numeric_limits<qint64>::max() || signedValue < std::numeric_limits<qint64>::min())
        return std::nullopt;
    return qint64(signedValue);
}

QByteArray TarArchive::memberKey(QByteArrayView path)
{
    QByteArray normal = path.toByteArray();
    normal.replace('\\', '/');
    QByteArrayList pieces;
    for (const QByteArray &piece : normal.split('/')) {
        if (!piece.isEmpty() && piece != ".")
            pieces.append(piece);
    }
    return pieces.join('/');
}

QByteArrayView TarArchive::Body::next(qint64 limit)
{
    if (m_remaining == 0)
        return {};
    const QByteArrayView piece = m_in.next(qsizetype(std::min<qint64>({m_remaining, limit, qint64(1) << 20})));
    if (piece.isEmpty())
        throw ArchiveError::corruptedArchive(QStringLiteral("tar body overflow"));
    m_remaining -= piece.size();
    return piece;
}

void TarArchive::Body::skipRest()
{
    if (m_in.skip(m_remaining) != m_remaining)
        throw ArchiveError::corruptedArchive(QStringLiteral("tar body overflow"));
    m_remaining = 0;
}

namespace {

// One member: its entry, a sparse file's map read and checked, then the visit. What fails
// here names the member.
void visitMember(Header &header, TarArchive::Body &body, ArchiveInputStream &in, const TarArchive::Visitor &visit)
{
    using Member = TarArchive::Member;
    Member member;
    member.kind = kindOf(header.typeflag);
    const bool isFolder = member.kind == Member::Kind::folder;
    if (isFolder && !header.path.endsWith('/'))
        header.path += '/';
    const bool isLink = member.kind == Member::Kind::symbolicLink;
    qint64 size = isFolder || isLink ? 0 : header.size;
    const QString shown = ArchiveNames::display(header.path);
    try {
        if (header.sparse && member.kind == Member::Kind::file) {
            member.sparseMap = header.sparse->take(body);
            size = header.sparse->realSize();
        }
        member.entry = ArchiveEntry{shown, size, isFolder, dateOf(header.mtime), header.path, isLink};
        member.linkTarget = header.linkTarget;
        TarArchive::Body none(in, 0);
        visit(member, member.kind == Member::Kind::file ? body : none);
        body.skipRest();
    } catch (const ArchiveError &error) {
        throw error.inMember(shown);
    }
}

} // namespace

void TarArchive::read(ArchiveInputStream &in, const Visitor &visit)
{
    QByteArray buffer;
    Pending pending;
    while (const std::optional<QByteArrayView> block = nextHeaderBlock(in, buffer)) {
        Header header = parseHeader(*block);
        const char type = header.typeflag;
        if (type == 'S') { // its map's extension blocks come before its contents
            try {
                header.sparse = TarSparseMap::fromGnuHeader(*block, in);
            } catch (const ArchiveError &error) {
                throw error.inMember(ArchiveNames::display(header.path));
            }
        }
        const bool describesNext = type == 'L' || type == 'K' || type == 'x';
        // Global pax records and volume labels name no member.
        const bool isMember = !describesNext && type != 'g' && type != 'V';
        if (isMember)
            pending.applyTo(header);
        Body body(in, header.size);
        if (type == 'L') {
            pending.longName = untilNul(readMeta(body));
        } else if (type == 'K') {
            pending.longLink = untilNul(readMeta(body));
        } else if (type == 'x') {
            pending.pax = parsePax(readMeta(body));
        } else if (isMember) {
            visitMember(header, body, in, visit);
        }
        body.skipRest();
        const qint64 padding = (kBlock - header.size % kBlock) % kBlock;
        in.skip(padding); // padding cut short just ends the stream at the next header
    }
    if (pending.pax.badSize) // no member came after it to name
        throw ArchiveError::corruptedArchive(QStringLiteral("tar size field"));
    // Whatever follows the end (padding to a record size) is read too, so that the layer
    // below (gzip) checks its own end.
    in.skip(std::numeric_limits<qint64>::max());
}

QList<ArchiveEntry> TarArchive::listEntries(ArchiveInputStream &in)
{
    QList<ArchiveEntry> entries;
    QHash<QByteArray, qint64> sizes;
    read(in, [&entries, &sizes](const Member &member, Body &) {
        ArchiveEntry entry = member.entry;
        if (member.kind == Member::Kind::file)
            sizes.insert(memberKey(entry.pathBytes), entry.size);
        else if (member.kind == Member::Kind::hardLink)
            entry.size = sizes.value(memberKey(member.linkTarget));
        else if (member.kind != Member::Kind::folder && member.kind != Member::Kind::symbolicLink)
            return;
        entries.append(std::move(entry));
    });
    return entries;
}

QList<ArchiveEntry> TarArchive::parseEntriesOnly(QByteArrayView data)
{
    const MemoryByteSource source(data);
    SourceInputStream in(source);
    return listEntries(in);
}

ExtractResult TarArchive::extract(QByteArrayView data, const QString &destination,
                                  const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const MemoryByteSource source(data);
    SourceInputStream in(source);
    return extract(in, destination, entries, options);
}

ExtractResult TarArchive::extract(ArchiveInputStream &in, const QString &destination,
                                  const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    return TarExtraction(destination, entries, options).run(in);
}

} // namespace Pelk
