#pragma once

#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace Pelk {

// The reflected CRC-32 (polynomial 0xEDB88320) that ZIP and gzip store.
class Crc32
{
public:
    Crc32() = delete;

    static quint32 compute(QByteArrayView data) { return update(0, data); }

    // Continues a CRC over more data: update(compute(a), b) == compute(a + b).
    static quint32 update(quint32 crc, QByteArrayView data);

    // The CRC of a + b from crc1 = CRC(a), crc2 = CRC(b) and b's length: lets slices be
    // checked on different threads.
    static quint32 combine(quint32 crc1, quint32 crc2, quint64 length2);

    // The byte-wise table: entry i is i run through eight shift-and-xor rounds.
    static const std::array<quint32, 256> &table();
};

} // namespace Pelk
