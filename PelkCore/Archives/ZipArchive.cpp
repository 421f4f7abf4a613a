#include "ZipArchive.h"

#include "ArchiveError.h"
#include "ArchiveNames.h"
#include "DosDateTime.h"
#include "ZipExtraction.h"
#include "ZipMemberReader.h"

#include <Platform/FileOps.h>

#include <QtEndian>

#include <algorithm>

namespace Pelk {

namespace {

constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kLocalHeaderSize = 30;
constexpr qint64 kMaxCommentSize = 65535;
constexpr quint16 kUtf8Flag = 0x0800;
constexpr int kHostUnix = 3;

quint16 le16(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint16>(data.data() + at); }
quint32 le32(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint32>(data.data() + at); }

// The end record nearest the end within the last 65,557 bytes, as an offset; -1 if none.
qint64 findEndRecord(const ArchiveByteSource &source, QByteArray &buffer)
{
    const qint64 size = source.size();
    const qint64 windowStart = std::max<qint64>(0, size - (kEndRecordSize + kMaxCommentSize));
    const QByteArrayView window = source.read(windowStart, qsizetype(size - windowStart), buffer);
    for (qint64 at = size - kEndRecordSize - windowStart; at >= 0; --at) {
        if (window[at] == 'P' && window[at + 1] == 'K' && window[at + 2] == 5 && window[at + 3] == 6)
            return windowStart + at;
    }
    return -1;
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

ZipArchive::CentralRecord parseRecord(QByteArrayView data, qint64 at)
{
    ZipArchive::CentralRecord record;
    record.madeBy = le16(data, at + 4);
    record.flags = le16(data, at + 8);
    if (record.flags & 0x0001)
        throw ArchiveError::encryptionNotSupported();
    record.method = le16(data, at + 10);
    const quint16 time = le16(data, at + 12);
    const quint16 date = le16(data, at + 14);
    record.crc = le32(data, at + 16);
    record.compressedSize = le32(data, at + 20);
    record.uncompressedSize = le32(data, at + 24);
    const qint64 nameLength = le16(data, at + 28);
    record.externalAttributes = le32(data, at + 38);
    record.localHeaderOffset = le32(data, at + 42);
    if (data.size() - (at + kCentralHeaderSize) < nameLength)
        throw ArchiveError::corruptedArchive(QStringLiteral("name overflow"));
    record.nameBytes = data.sliced(at + kCentralHeaderSize, nameLength).toByteArray();
    const QString name = ArchiveNames::display(record.nameBytes);
    const bool isDirectory = name.endsWith(QLatin1Char('/')) || (record.externalAttributes & 0x10);
    record.entry = ArchiveEntry{name, qint64(record.uncompressedSize), isDirectory, DosDateTime::decode(date, time),
                                diskName(record.nameBytes, record.flags, record.madeBy, name)};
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
    if (source.size() < offset + kLocalHeaderSize)
        throw ArchiveError::corruptedArchive(QStringLiteral("local header bad"));
    const QByteArrayView local = source.read(offset, kLocalHeaderSize, buffer);
    if (le32(local, 0) != 0x04034B50u)
        throw ArchiveError::corruptedArchive(QStringLiteral("local header bad"));
    const qint64 start = offset + kLocalHeaderSize + le16(local, 26) + le16(local, 28);
    if (source.size() < start + qint64(record.compressedSize))
        throw ArchiveError::corruptedArchive(QStringLiteral("payload range"));
    return start;
}

QList<ZipArchive::CentralRecord> ZipArchive::parseCentralDirectory(QByteArrayView data)
{
    return parseCentralDirectory(MemoryByteSource(data));
}

QList<ZipArchive::CentralRecord> ZipArchive::parseCentralDirectory(const ArchiveByteSource &source)
{
    if (source.size() < kEndRecordSize)
        throw ArchiveError::corruptedArchive(QStringLiteral("too small for zip"));
    QByteArray buffer;
    const qint64 endOffset = findEndRecord(source, buffer);
    if (endOffset < 0)
        throw ArchiveError::corruptedArchive(QStringLiteral("EOCD not found"));
    const QByteArrayView endRecord = source.read(endOffset, kEndRecordSize, buffer);
    const quint16 count = le16(endRecord, 10);
    const qint64 directorySize = le32(endRecord, 12);
    const qint64 directoryOffset = le32(endRecord, 16);
    if (source.size() < directoryOffset + directorySize)
        throw ArchiveError::corruptedArchive(QStringLiteral("central directory bounds"));
    // Only the directory's recorded bytes: its records may not run past them.
    const QByteArrayView data = source.read(directoryOffset, qsizetype(directorySize), buffer);

    QList<CentralRecord> records;
    records.reserve(std::min<qint64>(count, data.size() / kCentralHeaderSize + 1));
    qint64 at = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (data.size() - at < kCentralHeaderSize)
            throw ArchiveError::corruptedArchive(QStringLiteral("central header truncated"));
        if (le32(data, at) != 0x02014B50u)
            throw ArchiveError::corruptedArchive(QStringLiteral("central header signature"));
        const qint64 nameLength = le16(data, at + 28);
        const qint64 extraLength = le16(data, at + 30);
        const qint64 commentLength = le16(data, at + 32);
        records.append(parseRecord(data, at));
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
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

QByteArray ZipArchive::readPayload(const CentralRecord &record, QByteArrayView data)
{
    const MemoryByteSource source(data);
    QByteArray input;
    QByteArray output;
    ZipMemberReader reader(record, source, input, output);
    QByteArray contents;
    for (QByteArrayView piece = reader.next(); !piece.isEmpty(); piece = reader.next())
        contents.append(piece);
    return contents;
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
