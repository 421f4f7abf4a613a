#include "ZipArchive.h"

#include "ArchiveError.h"
#include "ArchiveOutputFile.h"
#include "Crc32.h"
#include "DosDateTime.h"
#include "ExtractionTarget.h"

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

qint64 findEndRecord(QByteArrayView data)
{
    const qint64 size = data.size();
    const qint64 windowStart = std::max<qint64>(0, size - (kEndRecordSize + kMaxCommentSize));
    for (qint64 at = size - kEndRecordSize; at >= windowStart; --at) {
        if (data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == 5 && data[at + 3] == 6)
            return at;
    }
    return -1;
}

// Where the member's data starts, after its local header.
qint64 payloadStart(const ZipArchive::CentralRecord &record, QByteArrayView data)
{
    const qint64 offset = record.localHeaderOffset;
    if (data.size() < offset + kLocalHeaderSize || le32(data, offset) != 0x04034B50u)
        throw ArchiveError::corruptedArchive(QStringLiteral("local header bad"));
    const qint64 start = offset + kLocalHeaderSize + le16(data, offset + 26) + le16(data, offset + 28);
    if (data.size() < start + qint64(record.compressedSize))
        throw ArchiveError::corruptedArchive(QStringLiteral("payload range"));
    return start;
}

// Members that share bytes are the mark of the overlapping-file bomb: no writer makes them.
void refuseOverlaps(const QList<const ZipArchive::CentralRecord *> &records, QByteArrayView data)
{
    std::vector<std::pair<qint64, qint64>> ranges;
    ranges.reserve(size_t(records.size()));
    for (const auto *record : records)
        ranges.emplace_back(qint64(record->localHeaderOffset), payloadStart(*record, data) + record->compressedSize);
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second)
            throw ArchiveError::corruptedArchive(QStringLiteral("overlapping members"));
    }
}

} // namespace

QList<ZipArchive::CentralRecord> ZipArchive::parseCentralDirectory(QByteArrayView data)
{
    if (data.size() < kEndRecordSize)
        throw ArchiveError::corruptedArchive(QStringLiteral("too small for zip"));
    const qint64 end = findEndRecord(data);
    if (end < 0)
        throw ArchiveError::corruptedArchive(QStringLiteral("EOCD not found"));
    const quint16 count = le16(data, end + 10);
    const qint64 directorySize = le32(data, end + 12);
    const qint64 directoryOffset = le32(data, end + 16);
    if (data.size() < directoryOffset + directorySize)
        throw ArchiveError::corruptedArchive(QStringLiteral("central directory bounds"));

    QList<CentralRecord> records;
    records.reserve(std::min<qint64>(count, (data.size() - directoryOffset) / kCentralHeaderSize + 1));
    qint64 at = directoryOffset;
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

QList<ArchiveEntry> ZipArchive::listEntries(QByteArrayView data)
{
    QList<ArchiveEntry> entries;
    const QList<CentralRecord> records = parseCentralDirectory(data);
    entries.reserve(records.size());
    for (const CentralRecord &record : records)
        entries.append(record.entry);
    return entries;
}

QByteArray ZipArchive::readPayload(const CentralRecord &record, QByteArrayView data, qint64 limit)
{
    const qint64 start = payloadStart(record, data);
    const QByteArrayView stored = data.sliced(start, record.compressedSize);
    QByteArray contents;
    if (record.method == 0) {
        if (record.compressedSize != record.uncompressedSize)
            throw ArchiveError::corruptedArchive(QStringLiteral("size mismatch"));
        if (qint64(record.uncompressedSize) > limit)
            throw ArchiveError::compressionFailed(QStringLiteral("inflated data exceeds limit"));
        contents = QByteArray::fromRawData(stored.data(), stored.size());
    } else if (record.method == 8) {
        if (qint64(record.uncompressedSize) > limit)
            throw ArchiveError::compressionFailed(QStringLiteral("inflated data exceeds limit"));
        const auto status = CompressionEngine::inflateRaw(stored, record.uncompressedSize, contents, nullptr,
                                                          record.uncompressedSize);
        if (status == CompressionEngine::InflateStatus::exceeded)
            throw ArchiveError::corruptedArchive(QStringLiteral("member larger than recorded size"));
        if (status == CompressionEngine::InflateStatus::truncated)
            throw ArchiveError::compressionFailed(QStringLiteral("compression_stream_process error"));
        if (contents.size() != qsizetype(record.uncompressedSize))
            throw ArchiveError::corruptedArchive(QStringLiteral("size mismatch"));
    } else {
        throw ArchiveError::unsupportedFormat(ArchiveFormat::zip);
    }
    if (Crc32::compute(contents) != record.crc)
        throw ArchiveError::corruptedArchive(QStringLiteral("crc mismatch"));
    return contents;
}

QList<QUrl> ZipArchive::extract(const QUrl &archiveUrl, const QUrl &destination,
                                const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const QByteArray data = ArchiveOutputFile::readWholeFile(FileOps::localPath(archiveUrl));
    return extract(data, FileOps::localPath(destination), entries, options);
}

QList<QUrl> ZipArchive::extract(QByteArrayView data, const QString &destination,
                                const std::optional<QList<ArchiveEntry>> &entries, const ExtractOptions &options)
{
    const QList<CentralRecord> records = parseCentralDirectory(data);
    QSet<QString> wanted;
    if (entries) {
        for (const ArchiveEntry &entry : *entries)
            wanted.insert(entry.path);
    }
    // Every check that can fail comes before the first write.
    QList<const CentralRecord *> chosen;
    QList<QStringList> targets;
    for (const CentralRecord &record : records) {
        if (entries && !wanted.contains(record.entry.path))
            continue;
        targets.append(ExtractionTarget::safeComponents(record.entry.path));
        chosen.append(&record);
    }
    refuseOverlaps(chosen, data);

    ExtractionTarget target(destination, options.replaceExisting);
    QList<QUrl> written;
    qint64 budget = options.inflateLimit;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        options.token.throwIfCancelled();
        const CentralRecord &record = *chosen[i];
        if (record.entry.isDirectory) {
            target.makeFolder(targets[i], record.entry.path);
            continue;
        }
        const QByteArray contents = readPayload(record, data, budget);
        budget -= contents.size();
        written.append(QUrl::fromLocalFile(target.writeFile(targets[i], record.entry.path, contents, record.entry.modifiedDate)));
    }
    return written;
}

} // namespace Pelk
