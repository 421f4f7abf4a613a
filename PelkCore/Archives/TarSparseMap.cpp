#include "TarSparseMap.h"

#include "ArchiveError.h"

namespace Pelk {

namespace {

constexpr qsizetype kBlock = 512;
constexpr qsizetype kGnuEntries = 4; // in the header, at 386
constexpr qsizetype kExtensionEntries = 21; // in each extension block
constexpr qsizetype kEntrySize = 24; // offset and length, 12 bytes each

[[noreturn]] void damaged()
{
    throw ArchiveError::corruptedArchive(QStringLiteral("tar sparse map"));
}

qint64 numberIn(QByteArrayView block, qsizetype offset)
{
    const std::optional<qint64> value = TarArchive::readNumber(block, offset, 12);
    if (!value || *value < 0)
        damaged();
    return *value;
}

qint64 decimal(QByteArrayView text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        damaged();
    return value;
}

} // namespace

TarSparseMap TarSparseMap::fromGnuHeader(QByteArrayView header, ArchiveInputStream &in)
{
    TarSparseMap map;
    map.m_realSize = numberIn(header, 483);
    // An entry whose length field is empty ends its block's list, as GNU tar reads it.
    const auto readEntries = [&map](QByteArrayView block, qsizetype at, qsizetype count) {
        for (qsizetype i = 0; i < count && block[at + 12] != 0; ++i, at += kEntrySize)
            map.add(numberIn(block, at), numberIn(block, at + 12));
    };
    readEntries(header, 386, kGnuEntries);
    bool extended = header[482] != 0;
    QByteArray buffer;
    while (extended) {
        const QByteArrayView block = in.readExactly(kBlock, buffer);
        if (block.size() < kBlock)
            damaged();
        readEntries(block, 0, kExtensionEntries);
        extended = block[504] != 0;
    }
    return map;
}

bool TarSparseMap::takePaxRecord(QByteArrayView key, QByteArrayView value)
{
    if (!key.startsWith("GNU.sparse."))
        return false;
    try {
        takeSparseRecord(key.sliced(11), value);
    } catch (const ArchiveError &) {
        m_damaged = true; // said when the member is reached, so that the failure names it
    }
    return true;
}

void TarSparseMap::takeSparseRecord(QByteArrayView field, QByteArrayView value)
{
    if (field == "size" || field == "realsize") {
        m_realSize = decimal(value);
    } else if (field == "name") {
        m_name = value.toByteArray();
    } else if (field == "major") {
        m_mapInBody = value == "1"; // 1.0: the map opens the member's contents
    } else if (field == "offset") { // 0.0: each region as an offset record, then a length record
        if (m_pendingOffset)
            damaged();
        m_pendingOffset = decimal(value);
    } else if (field == "numbytes") {
        if (!m_pendingOffset)
            damaged();
        add(*m_pendingOffset, decimal(value));
        m_pendingOffset.reset();
    } else if (field == "map") { // 0.1: "offset,length,offset,length..."
        const QByteArrayList numbers = value.isEmpty() ? QByteArrayList() : value.toByteArray().split(',');
        if (numbers.size() % 2 != 0)
            damaged();
        for (qsizetype i = 0; i < numbers.size(); i += 2)
            add(decimal(numbers[i]), decimal(numbers[i + 1]));
    }
    // numblocks and minor say nothing the map does not.
}

void TarSparseMap::add(qint64 offset, qint64 length)
{
    if (qsizetype(m_regions.size()) >= maxRegions)
        damaged();
    m_regions.push_back(TarArchive::Region{offset, length});
}

void TarSparseMap::readMapFrom(TarArchive::Body &body)
{
    // Decimal numbers, one a line: the count, then each region's offset and length; the map
    // is padded with NULs to a whole block. Read a block's part at a time, never past it.
    qint64 count = -1;
    qint64 value = 0;
    int digits = 0;
    qint64 offset = -1; // a region's offset waiting for its length
    qint64 read = 0;
    const auto done = [&] { return count >= 0 && qint64(m_regions.size()) == count && offset < 0; };
    while (!done()) {
        const QByteArrayView piece = body.next(kBlock - read % kBlock);
        if (piece.isEmpty())
            damaged();
        read += piece.size();
        for (const char c : piece) {
            if (c >= '0' && c <= '9') {
                if (++digits > 18)
                    damaged();
                value = value * 10 + (c - '0');
                continue;
            }
            if (c != '\n' || digits == 0)
                damaged();
            if (count < 0) {
                count = value;
                if (count > maxRegions)
                    damaged();
            } else if (offset < 0) {
                offset = value;
            } else {
                add(offset, value);
                offset = -1;
            }
            value = 0;
            digits = 0;
            if (done())
                break; // the rest of the block is padding
        }
    }
    for (qint64 padding = (kBlock - read % kBlock) % kBlock; padding > 0;) {
        const QByteArrayView piece = body.next(padding);
        if (piece.isEmpty())
            damaged();
        padding -= piece.size();
    }
}

std::vector<TarArchive::Region> TarSparseMap::take(TarArchive::Body &body)
{
    if (m_damaged)
        damaged();
    if (m_mapInBody)
        readMapFrom(body);
    if (m_pendingOffset)
        damaged();
    // In order, inside the real size, and exactly the bytes the member stores.
    const qint64 size = realSize();
    qint64 end = 0;
    qint64 stored = 0;
    for (const TarArchive::Region &region : m_regions) {
        if (region.offset < end || region.offset > size || region.length > size - region.offset)
            damaged();
        end = region.offset + region.length;
        stored += region.length;
    }
    if (stored != body.remaining())
        damaged();
    return std::move(m_regions);
}

} // namespace Pelk
