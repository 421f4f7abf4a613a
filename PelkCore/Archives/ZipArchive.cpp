#include "ZipArchive.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"
#include "DosDateTime.h"
#include "ZipEndRecords.h"
#include "ZipExtraction.h"

#include <Platform/FileOps.h>

#include <QtEndian>

#include <algorithm>
#include <limits>
#include <optional>

namespace Pelk {

namespace {

constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kLocalHeaderSize = 30;
constexpr quint16 kUtf8Flag = 0x0800;
constexpr int kHostUnix = 3;
constexpr quint32 kSeeZip64 = 0xFFFFFFFFu;
constexpr quint16 kZip64ExtraId = 0x0001;

quint16 le16(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint16>(data.data() + at); }
quint32 le32(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint32>(data.data() + at); }
quint64 le64(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint64>(data.data() + at); }

// The ZIP64 extra field's block (header id 1) among a record's extra fields; none when absent.
std::optional<QByteArrayView> zip64Extra(QByteArrayView extra)
{
    qint64 at = 0;
    while (extra.size() - at >= 4) {
        const quint16 id = le16(extra, at);
        const qint64 length = le16(extra, at + 2);
        if (extra.size() - at - 4 < length)
            break; // a damaged tail holds no field
        if (id == kZip64ExtraId)
            return extra.sliced(at + 4, length);
        at += 4 + length;
    }
    return std::nullopt;
}

// Each field that holds 0xFFFFFFFF takes the next 64-bit figure of the ZIP64 extra field, in
// the format's order (uncompressed size, compressed size, local header offset). Without that
// field the mark is read as the figure itself, as other readers do.
void applyZip64(QByteArrayView extra, ZipArchive::CentralRecord &record, quint32 compressed, quint32 uncompressed,
                quint32 offset)
{
    if (uncompressed != kSeeZip64 && compressed != kSeeZip64 && offset != kSeeZip64)
        return;
    const std::optional<QByteArrayView> block = zip64Extra(extra);
    if (!block)
        return;
    qint64 at = 0;
    const auto next = [&block, &at](qint64 &field) {
        if (block->size() - at < 8)
            throw ArchiveError::corruptedArchive(QStringLiteral("ZIP64 extra field bad"));
        const quint64 value = le64(*block, at);
        if (value > quint64(std::numeric_limits<qint64>::max()))
            throw ArchiveError::corruptedArchive(QStringLiteral("ZIP64 extra field bad"));
        field = qint64(value);
        at += 8;
    };
    if (uncompressed == kSeeZip64)
        next(record.uncompressedSize);
    if (compressed == kSeeZip64)
        next(record.compressedSize);
    if (offset == kSeeZip64)
        next(record.localHeaderOffset);
}

// The name extraction writes: the stored bytes themselves when the archive says they are
// UTF-8, when they are, or when they come from Unix (a file system's own bytes, as Info-ZIP's
// unzip writes them); else, from other systems, the bytes read as ISO Latin-1, in UTF-8.
QByteArray diskName(const QByteArray &stored, quint16 flags, quint16 madeBy, const QString &shown)
{
    if ((flags & kUtf8Flag) || (madeBy >> 8) == kHostUnix || ArchiveNames::isUtf8(stored))
        return stored;
    return shown.toUtf8();
}

// The record at `at`, whose fixed part, name, extra field and comment lie within data.
ZipArchive::CentralRecord parseRecord(QByteArrayView data, qint64 at, const DosDateTime::Decoder &dates)
{
    ZipArchive::CentralRecord record;
    record.madeBy = le16(data, at + 4);
    record.flags = le16(data, at + 8);
    record.method = le16(data, at + 10);
    const quint16 time = le16(data, at + 12);
    const quint16 date = le16(data, at + 14);
    record.crc = le32(data, at + 16);
    const quint32 compressed = le32(data, at + 20);
    const quint32 uncompressed = le32(data, at + 24);
    const qint64 nameLength = le16(data, at + 28);
    const qint64 extraLength = le16(data, at + 30);
    record.externalAttributes = le32(data, at + 38);
    const quint32 offset = le32(data, at + 42);
    record.compressedSize = compressed;
    record.uncompressedSize = uncompressed;
    record.localHeaderOffset = offset;
    record.nameBytes = data.sliced(at + kCentralHeaderSize, nameLength).toByteArray();
    const QString name = ArchiveNames::display(record.nameBytes);
    if (record.flags & 0x0001)
        throw ArchiveError::encryptionNotSupported().inMember(name);
    try {
        applyZip64(data.sliced(at + kCentralHeaderSize + nameLength, extraLength), record, compressed, uncompressed, offset);
    } catch (const ArchiveError &error) {
        throw error.inMember(name);
    }
    const bool isDirectory = name.endsWith(QLatin1Char('/')) || (record.externalAttributes & 0x10);
    record.entry = ArchiveEntry{name, qint64(record.uncompressedSize), isDirectory, dates(date, time),
                                diskName(record.nameBytes, record.flags, record.madeBy, name)};
    // A link's data are its target's text, not contents of its own.
    if (ZipArchive::kindOf(record) == ZipArchive::MemberKind::symbolicLink) {
        record.entry.isSymbolicLink = true;
        record.entry.size = 0;
    }
    return record;
}

} // namespace

ZipArchive::MemberKind ZipArchive::kindOf(const CentralRecord &record)
{
    if (record.entry.isDirectory)
        return MemberKind::folder;
    if ((record.madeBy >> 8) != kHostUnix)
        return MemberKind::file;
    // Only a link's data mean something else than contents (its target). A member that says
    // it was a pipe or a device still holds plain data (zip reads a pipe into one), which is
    // written as a file, as unzip writes it; no special file is ever made.
    switch ((record.externalAttributes >> 16) & 0170000) {
    case 0120000: return MemberKind::symbolicLink;
    case 0040000: return MemberKind::folder;
    default: return MemberKind::file;
    }
}

qint64 ZipArchive::dataOffset(const CentralRecord &record, const ArchiveByteSource &source, QByteArray &buffer)
{
    const qint64 offset = record.localHeaderOffset;
    if (source.size() - kLocalHeaderSize < offset)
        throw ArchiveError::corruptedArchive(QStringLiteral("local header bad"));
    const QByteArrayView local = source.read(offset, kLocalHeaderSize, buffer);
    if (le32(local, 0) != 0x04034B50u)
        throw ArchiveError::corruptedArchive(QStringLiteral("local header bad"));
    // The local header's own sizes are not read: the directory's are the ones checked (a
    // ZIP64 local header holds its sizes in its extra field, a streamed one after the data).
    const qint64 start = offset + kLocalHeaderSize + le16(local, 26) + le16(local, 28);
    if (start > source.size() || record.compressedSize > source.size() - start)
        throw ArchiveError::corruptedArchive(QStringLiteral("payload range"));
    return start;
}

QList<ZipArchive::CentralRecord> ZipArchive::parseCentralDirectory(QByteArrayView data)
{
    return parseCentralDirectory(MemoryByteSource(data));
}

QList<ZipArchive::CentralRecord> ZipArchive::parseCentralDirectory(const ArchiveByteSource &source)
{
    const ZipEndRecords end = ZipEndRecords::read(source);
    QByteArray buffer;
    // Only the directory's recorded bytes: its records may not run past them.
    const QByteArrayView data = source.read(end.directoryOffset, qsizetype(end.directorySize), buffer);

    const DosDateTime::Decoder dates; // the time zone read once for the directory
    QList<CentralRecord> records;
    records.reserve(qsizetype(std::min<quint64>(end.count, quint64(data.size() / kCentralHeaderSize) + 1)));
    qint64 at = 0;
    for (quint64 i = 0; i < end.count; ++i) {
        if (data.size() - at < kCentralHeaderSize)
            throw ArchiveError::corruptedArchive(QStringLiteral("central header truncated"));
        if (le32(data, at) != 0x02014B50u)
            throw ArchiveError::corruptedArchive(QStringLiteral("central header signature"));
        const qint64 nameLength = le16(data, at + 28);
        const qint64 extraLength = le16(data, at + 30);
        const qint64 commentLength = le16(data, at + 32);
        const qint64 variable = data.size() - (at + kCentralHeaderSize);
        if (variable < nameLength)
            throw ArchiveError::corruptedArchive(QStringLiteral("name overflow"));
        if (variable < nameLength + extraLength + commentLength)
            throw ArchiveError::corruptedArchive(QStringLiteral("central header truncated"));
        records.append(parseRecord(data, at, dates));
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    // Records past the count: a count cut to 16 bits (more than 65,535 members without ZIP64
    // end records) or a lie. Either way listing or extracting fewer would pass for the whole.
    if (data.size() - at >= 4 && le32(data, at) == 0x02014B50u)
        throw ArchiveError::corruptedArchive(QStringLiteral("central directory count mismatch"));
    return records;
}

QList<ArchiveEntry> ZipArchive::listEntries(const ArchiveByteSource &source)
{
    QList<ArchiveEntry> entries;
    const QList<CentralRecord> records = parseCentralDirectory(source);
    entries.reserve(records.size());
    for (const CentralRecord &record : records)
        entries.append(record.entry);
    return entries;
}

QList<ArchiveEntry> ZipArchive::listEntries(QByteArrayView data)
{
    return listEntries(MemoryByteSource(data));
}

ExtractResult ZipArchive::extract(const QUrl &archiveUrl, const QUrl &destination,
                                  const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const FileByteSource source(FileOps::localPath(archiveUrl));
    return extract(source, FileOps::localPath(destination), entries, options);
}

ExtractResult ZipArchive::extract(QByteArrayView data, const QString &destination,
                                  const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    return extract(MemoryByteSource(data), destination, entries, options);
}

ExtractResult ZipArchive::extract(const ArchiveByteSource &source, const QString &destination,
                                  const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const QList<CentralRecord> records = parseCentralDirectory(source);
    return ZipExtraction(source, destination, records, entries, options).run();
}

} // namespace Pelk
