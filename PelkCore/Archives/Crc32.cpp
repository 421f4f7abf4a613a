#include "Crc32.h"

#include <QtEndian>

#include <cstring>

namespace Pelk {

namespace {

// Eight derived tables let the loop fold eight bytes per step; table 0 is the classic one.
struct SlicingTables
{
    std::array<std::array<quint32, 256>, 8> t{};

    SlicingTables()
    {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 value = i;
            for (int round = 0; round < 8; ++round)
                value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            t[0][i] = value;
        }
        for (quint32 i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    }
};

const SlicingTables &tables()
{
    static const SlicingTables instance; // thread-safe one-time initialisation
    return instance;
}

// Multiplication by a 32x32 matrix over GF(2), the columns given as words.
quint32 gf2Times(const quint32 *matrix, quint32 vector)
{
    quint32 sum = 0;
    for (; vector; vector >>= 1, ++matrix) {
        if (vector & 1u)
            sum ^= *matrix;
    }
    return sum;
}

void gf2Square(quint32 *square, const quint32 *matrix)
{
    for (int n = 0; n < 32; ++n)
        square[n] = gf2Times(matrix, matrix[n]);
}

} // namespace

quint32 Crc32::combine(quint32 crc1, quint32 crc2, quint64 length2)
{
    if (length2 == 0)
        return crc1;
    // Shifting crc1 over length2 zero bytes is a matrix power, squared up bit by bit.
    quint32 even[32];
    quint32 odd[32];
    odd[0] = 0xEDB88320u;
    quint32 row = 1;
    for (int n = 1; n < 32; ++n, row <<= 1)
        odd[n] = row;
    gf2Square(even, odd); // two zero bits
    gf2Square(odd, even); // four zero bits
    do {
        gf2Square(even, odd);
        if (length2 & 1u)
            crc1 = gf2Times(even, crc1);
        length2 >>= 1;
        if (length2 == 0)
            break;
        gf2Square(odd, even);
        if (length2 & 1u)
            crc1 = gf2Times(odd, crc1);
        length2 >>= 1;
    } while (length2 != 0);
    return crc1 ^ crc2;
}

const std::array<quint32, 256> &Crc32::table()
{
    return tables().t[0];
}

quint32 Crc32::update(quint32 crc, QByteArrayView data)
{
    const auto &t = tables().t;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    qsizetype n = data.size();
    quint32 value = ~crc;
    while (n >= 8) {
        quint32 lo;
        quint32 hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            lo = qFromLittleEndian(lo);
            hi = qFromLittleEndian(hi);
        }
        lo ^= value;
        value = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
            ^ t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0)
        value = (value >> 8) ^ t[0][(value ^ *p++) & 0xFFu];
    return ~value;
}

} // namespace Pelk
