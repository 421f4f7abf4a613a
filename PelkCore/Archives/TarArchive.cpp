#include "TarArchive.h"

#include "ArchiveError.h"
#include "ExtractionTarget.h"
#include "StagedExtraction.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace Pelk {

namespace {

constexpr qint64 kBlock = 512;

bool isZeroBlock(QByteArrayView block)
{
    return std::all_of(block.begin(), block.end(), [](char c) { return c == 0; });
}

QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString() : text;
}

QString readCString(QByteArrayView block, qsizetype offset, qsizetype length)
{
    QByteArrayView field = block.sliced(offset, length);
    const qsizetype nul = field.indexOf('\0');
    return decodeUtf8(nul >= 0 ? field.first(nul) : field);
}

// What pax extended headers may set for the next member.
struct PaxOverrides
{
    std::optional<QString> path;
    std::optional<qint64> size;
    std::optional<qint64> mtime;
};

// Records of the form "LENGTH KEY=VALUE\n"; a malformed record ends the parse of the header.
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
        if (key == "path") {
            pax.path = decodeUtf8(value);
        } else if (key == "size") {
            const qint64 size = value.toLongLong(&ok);
            if (ok && size >= 0)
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

constexpr qint64 kMetaLimit = qint64(1) << 20; // pax and long-name data read; the rest is passed over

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

struct Header
{
    QString path;
    qint64 size = 0;
    qint64 mtime = 0;
    char typeflag = 0;
};

Header parseHeader(QByteArrayView block)
{
    Header header;
    const QString name = readCString(block, 0, 100);
    const QString prefix = readCString(block, 345, 155);
    header.path = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
    header.size = qint64(TarArchive::readOctal(block, 124, 12));
    header.mtime = qint64(TarArchive::readOctal(block, 136, 12));
    header.typeflag = block[156];
    return header;
}

// The next header block, passing over a lone zero block; none at the end of the stream.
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

QByteArrayView TarArchive::Body::next()
{
    if (m_remaining == 0)
        return {};
    const QByteArrayView piece = m_in.next(qsizetype(std::min<qint64>(m_remaining, qint64(1) << 20)));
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

void TarArchive::read(ArchiveInputStream &in, const Visitor &visit)
{
    QByteArray buffer;
    std::optional<QString> longName;
    PaxOverrides pax;
    while (const std::optional<QByteArrayView> block = nextHeaderBlock(in, buffer)) {
        Header header = parseHeader(*block);
        const char type = header.typeflag;
        const bool isMeta = type == 'L' || type == 'x' || type == 'g' || type == 'K';
        if (!isMeta) {
            if (pax.path)
                header.path = *pax.path;
            if (longName)
                header.path = *longName;
            if (pax.size)
                header.size = *pax.size;
            if (pax.mtime)
                header.mtime = *pax.mtime;
            longName.reset();
            pax = {};
        }
        Body body(in, header.size);
        if (type == 0 || type == '0') {
            visit(ArchiveEntry{header.path, header.size, false, dateOf(header.mtime)}, body);
        } else if (type == '5') {
            if (!header.path.endsWith(QLatin1Char('/')))
                header.path += QLatin1Char('/');
            Body none(in, 0);
            visit(ArchiveEntry{header.path, 0, true, dateOf(header.mtime)}, none);
        } else if (type == 'L') {
            const QByteArray meta = readMeta(body);
            const qsizetype nul = meta.indexOf('\0');
            longName = decodeUtf8(nul >= 0 ? QByteArrayView(meta).first(nul) : QByteArrayView(meta));
        } else if (type == 'x') {
            pax = parsePax(readMeta(body));
        }
        body.skipRest();
        const qint64 padding = (kBlock - header.size % kBlock) % kBlock;
        in.skip(padding); // padding cut short just ends the stream at the next header
    }
}

QList<ArchiveEntry> TarArchive::listEntries(ArchiveInputStream &in)
{
    QList<ArchiveEntry> entries;
    read(in, [&entries](const ArchiveEntry &entry, Body &) { entries.append(entry); });
    return entries;
}

QList<ArchiveEntry> TarArchive::parseEntriesOnly(QByteArrayView data)
{
    const MemoryByteSource source(data);
    SourceInputStream in(source);
    return listEntries(in);
}

QList<QUrl> TarArchive::extract(QByteArrayView data, const QString &destination,
                                const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const MemoryByteSource source(data);
    SourceInputStream in(source);
    return extract(in, destination, entries, options);
}

QList<QUrl> TarArchive::extract(ArchiveInputStream &in, const QString &destination,
                                const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    QSet<QString> wanted;
    if (entries) {
        for (const ArchiveEntry &entry : *entries)
            wanted.insert(entry.path);
    }
    StagedExtraction staging(destination, options.replaceExisting);
    QList<QUrl> written;
    read(in, [&](const ArchiveEntry &entry, Body &body) {
        options.token.throwIfCancelled();
        if (entries && !wanted.contains(entry.path))
            return;
        const QStringList components = ExtractionTarget::safeComponents(entry.path);
        if (entry.isDirectory) {
            staging.target().makeFolder(components, entry.path);
            return;
        }
        staging.target().writeFile(components, entry.path, [&body] { return body.next(); }, entry.modifiedDate);
        written.append(QUrl::fromLocalFile(staging.finalPath(components)));
    });
    staging.commit();
    return written;
}

} // namespace Pelk
