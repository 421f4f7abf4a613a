#include "ZipArchive.h"

#include "ArchiveError.h"
#include "Crc32.h"
#include "DosDateTime.h"
#include "ExtractionTarget.h"
#include "ZipExtraction.h"

#include <Platform/FileOps.h>

#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>

namespace Pelk {

namespace {

constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kLocalHeaderSize = 30;
constexpr qint64 kMaxCommentSize = 65535;

quint16 le16(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint16>(data.data() + at); }
quint32 le32(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint32>(data.data() + at); }

QString decodeName(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(bytes);
    if (!utf8.hasError())
        return name;
    return QString::fromLatin1(bytes.data(), bytes.size());
}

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

// Where the member's data starts, after its local header.
qint64 payloadStart(const ZipArchive::CentralRecord &record, const ArchiveByteSource &source, QByteArray &buffer)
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

// Members that share bytes are the mark of the overlapping-file bomb: no writer makes them.
void refuseOverlaps(const QList<const ZipArchive::CentralRecord *> &records, const ArchiveByteSource &source)
{
    std::vector<std::pair<qint64, qint64>> ranges;
    ranges.reserve(size_t(records.size()));
    QByteArray buffer;
    for (const auto *record : records)
        ranges.emplace_back(qint64(record->localHeaderOffset), payloadStart(*record, source, buffer) + record->compressedSize);
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second)
            throw ArchiveError::corruptedArchive(QStringLiteral("overlapping members"));
    }
}

} // namespace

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
    // Records may run past the recorded size (the count rules), never past the end of the data.
    const QByteArrayView data = source.read(directoryOffset, qsizetype(source.size() - directoryOffset), buffer);

    QList<CentralRecord> records;
    records.reserve(std::min<qint64>(count, data.size() / kCentralHeaderSize + 1));
    qint64 at = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (data.size() - at < kCentralHeaderSize)
            throw ArchiveError::corruptedArchive(QStringLiteral("central header truncated"));
        if (le32(data, at) != 0x02014B50u)
            throw ArchiveError::corruptedArchive(QStringLiteral("central header signature"));
        CentralRecord record;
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
        const qint64 extraLength = le16(data, at + 30);
        const qint64 commentLength = le16(data, at + 32);
        const quint8 dosAttributes = quint8(data[at + 38]);
        record.localHeaderOffset = le32(data, at + 42);
        if (data.size() - (at + kCentralHeaderSize) < nameLength)
            throw ArchiveError::corruptedArchive(QStringLiteral("name overflow"));
        const QString name = decodeName(data.sliced(at + kCentralHeaderSize, nameLength));
        const bool isDirectory = name.endsWith(QLatin1Char('/')) || (dosAttributes & 0x10);
        record.entry = ArchiveEntry{name, qint64(record.uncompressedSize), isDirectory, DosDateTime::decode(date, time)};
        records.append(std::move(record));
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

QByteArrayView ZipArchive::readPayload(const CentralRecord &record, const ArchiveByteSource &source, qint64 limit,
                                       QByteArray &compressed, QByteArray &contents)
{
    const qint64 start = payloadStart(record, source, compressed);
    const QByteArrayView stored = source.read(start, record.compressedSize, compressed);
    QByteArrayView result;
    if (qint64(record.uncompressedSize) > limit)
        throw ArchiveError::compressionFailed(QStringLiteral("inflated data exceeds limit"));
    if (record.method == 0) {
        if (record.compressedSize != record.uncompressedSize)
            throw ArchiveError::corruptedArchive(QStringLiteral("size mismatch"));
        result = stored;
    } else if (record.method == 8) {
        contents.truncate(0);
        const auto status = CompressionEngine::inflateRaw(stored, record.uncompressedSize, contents, nullptr,
                                                          record.uncompressedSize);
        if (status == CompressionEngine::InflateStatus::exceeded)
            throw ArchiveError::corruptedArchive(QStringLiteral("member larger than recorded size"));
        if (status == CompressionEngine::InflateStatus::truncated)
            throw ArchiveError::compressionFailed(QStringLiteral("compression_stream_process error"));
        if (contents.size() != qsizetype(record.uncompressedSize))
            throw ArchiveError::corruptedArchive(QStringLiteral("size mismatch"));
        result = contents;
    } else {
        throw ArchiveError::unsupportedFormat(ArchiveFormat::zip);
    }
    if (Crc32::compute(result) != record.crc)
        throw ArchiveError::corruptedArchive(QStringLiteral("crc mismatch"));
    return result;
}

QByteArray ZipArchive::readPayload(const CentralRecord &record, QByteArrayView data, qint64 limit)
{
    QByteArray compressed;
    QByteArray contents;
    return readPayload(record, MemoryByteSource(data), limit, compressed, contents).toByteArray();
}

QList<QUrl> ZipArchive::extract(const QUrl &archiveUrl, const QUrl &destination,
                                const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const FileByteSource source(FileOps::localPath(archiveUrl));
    return extract(source, FileOps::localPath(destination), entries, options);
}

QList<QUrl> ZipArchive::extract(QByteArrayView data, const QString &destination,
                                const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    return extract(MemoryByteSource(data), destination, entries, options);
}

QList<QUrl> ZipArchive::extract(const ArchiveByteSource &source, const QString &destination,
                                const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const QList<CentralRecord> records = parseCentralDirectory(source);
    QSet<QString> wanted;
    if (entries) {
        for (const ArchiveEntry &entry : *entries)
            wanted.insert(entry.path);
    }
    // Every check that can fail before any data is decoded comes before the first write.
    QList<const CentralRecord *> chosen;
    QList<QStringList> targets;
    for (const CentralRecord &record : records) {
        if (entries && !wanted.contains(record.entry.path))
            continue;
        targets.append(ExtractionTarget::safeComponents(record.entry.path));
        chosen.append(&record);
    }
    refuseOverlaps(chosen, source);
    ExtractionTarget(destination, options.replaceExisting); // the destination exists even for no members
    return ZipExtraction(source, destination, chosen, targets, options).run();
}

} // namespace Pelk
