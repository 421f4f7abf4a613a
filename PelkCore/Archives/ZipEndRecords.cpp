#include "ZipEndRecords.h"

#include "ArchiveError.h"

#include <QtEndian>

#include <algorithm>

namespace Pelk {

namespace {

constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kLocatorSize = 20;
constexpr qint64 kZip64EndSize = 56; // its fixed part; extensible data may follow
constexpr qint64 kMaxCommentSize = 65535;
constexpr quint16 kSeeZip64Count = 0xFFFF;
constexpr quint32 kSeeZip64Size = 0xFFFFFFFFu;

quint16 le16(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint16>(data.data() + at); }
quint32 le32(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint32>(data.data() + at); }
quint64 le64(QByteArrayView data, qint64 at) { return qFromLittleEndian<quint64>(data.data() + at); }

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

[[noreturn]] void zip64Bad() { throw ArchiveError::corruptedArchive(QStringLiteral("ZIP64 end record bad")); }

// A figure of the end record agrees with its ZIP64 figure, or says to look there.
void agree(quint64 narrow, quint64 mark, quint64 wide)
{
    if (narrow != mark && narrow != wide)
        throw ArchiveError::corruptedArchive(QStringLiteral("end records disagree"));
}

// Replaces the end record's figures with the ZIP64 end record's, which must lie whole before
// the locator that points to it.
void readZip64(const ArchiveByteSource &source, qint64 locatorOffset, QByteArray &buffer, ZipEndRecords &end)
{
    const QByteArrayView locator = source.read(locatorOffset, kLocatorSize, buffer);
    const quint64 recordOffset = le64(locator, 8);
    if (recordOffset > quint64(locatorOffset) || quint64(locatorOffset) - recordOffset < quint64(kZip64EndSize))
        zip64Bad();
    const QByteArrayView record = source.read(qint64(recordOffset), kZip64EndSize, buffer);
    if (le32(record, 0) != 0x06064B50u)
        zip64Bad();
    const quint64 count = le64(record, 32);
    const quint64 size = le64(record, 40);
    const quint64 offset = le64(record, 48);
    // The directory lies before the ZIP64 end record; this also keeps both in qint64's range.
    if (offset > recordOffset || size > recordOffset - offset)
        throw ArchiveError::corruptedArchive(QStringLiteral("central directory bounds"));
    agree(end.count, kSeeZip64Count, count);
    agree(quint64(end.directorySize), kSeeZip64Size, size);
    agree(quint64(end.directoryOffset), kSeeZip64Size, offset);
    end.count = count;
    end.directorySize = qint64(size);
    end.directoryOffset = qint64(offset);
    end.zip64 = true;
}

} // namespace

ZipEndRecords ZipEndRecords::read(const ArchiveByteSource &source)
{
    if (source.size() < kEndRecordSize)
        throw ArchiveError::corruptedArchive(QStringLiteral("too small for zip"));
    QByteArray buffer;
    const qint64 endOffset = findEndRecord(source, buffer);
    if (endOffset < 0)
        throw ArchiveError::corruptedArchive(QStringLiteral("EOCD not found"));
    const QByteArrayView endRecord = source.read(endOffset, kEndRecordSize, buffer);
    ZipEndRecords end;
    end.count = le16(endRecord, 10);
    end.directorySize = le32(endRecord, 12);
    end.directoryOffset = le32(endRecord, 16);
    const qint64 locatorOffset = endOffset - kLocatorSize;
    if (locatorOffset >= 0 && le32(source.read(locatorOffset, 4, buffer), 0) == 0x07064B50u)
        readZip64(source, locatorOffset, buffer, end);
    if (end.directoryOffset > source.size() || end.directorySize > source.size() - end.directoryOffset)
        throw ArchiveError::corruptedArchive(QStringLiteral("central directory bounds"));
    return end;
}

} // namespace Pelk
