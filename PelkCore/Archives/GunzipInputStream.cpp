/*
 * Decodes gzip data by reading the framing itself and leaving only the compressed body to zlib.
 * next() drives it all: outside a member it calls startMember, which checks the header and moves
 * to the body, then it inflates piece by piece, and at the body's end finishMember checks the
 * trailer and decides whether another member follows. m_pos is the shared read position; the
 * running CRC and length start anew with each member that has a body.
 */
#include "GunzipInputStream.h"

#include "ArchiveError.h"
#include "Crc32.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace Pelk {

namespace {

// The limit on each read and each output piece; it also keeps both lengths within zlib's uInt
// counters.
constexpr qsizetype kChunk = qsizetype(1) << 20;
const QString kProcessError = QStringLiteral("compression_stream_process error");

[[noreturn]] void fail(const char *reason)
{
    throw ArchiveError::compressionFailed(QString::fromLatin1(reason));
}

} // namespace

// One zlib state serves all members, being reset between them. Negative window bits select raw
// deflate, so zlib neither expects a gzip header nor checks a trailer.
struct GunzipInputStream::Inflater
{
    z_stream zs{};
    Inflater()
    {
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            throw ArchiveError::compressionFailed(QStringLiteral("compression_stream_init failed"));
    }
    ~Inflater() { inflateEnd(&zs); }
};

GunzipInputStream::GunzipInputStream(const ArchiveByteSource &source)
    : m_source(source), m_inflater(std::make_unique<Inflater>())
{
}

GunzipInputStream::~GunzipInputStream() = default;

// Returns the offset in the whole source, not in the member, or -1 when no zero byte is left.
qint64 GunzipInputStream::findZero(qint64 from) const
{
    while (from < m_source.size()) {
        const qsizetype length = qsizetype(std::min<qint64>(kChunk, m_source.size() - from));
        const QByteArrayView piece = m_source.read(from, length, m_scratch);
        const qsizetype at = piece.indexOf('\0');
        if (at >= 0)
            return from + at;
        from += length;
    }
    return -1;
}

void GunzipInputStream::startMember()
{
    const qint64 remaining = m_source.size() - m_pos;
    // 10 bytes of fixed header and 8 of trailer are the least a member can have; this also covers
    // the 12 bytes read next.
    if (remaining < 18)
        fail("gzip stream too short");
    const QByteArrayView fixed = m_source.read(m_pos, 12, m_scratch);
    const auto *p = reinterpret_cast<const unsigned char *>(fixed.data());
    if (p[0] != 0x1F || p[1] != 0x8B)
        fail("missing gzip magic");
    if (p[2] != 0x08)
        fail("unsupported gzip method");
    const unsigned flags = p[3];
    qint64 start = 10;
    if (flags & 0x04)
        start = 12 + qint64(p[10] | (p[11] << 8));
    // The file name comes before the comment, each ending in a zero byte. With "a.txt" at offset
    // 10 the zero is at 15 and start becomes 16. A missing zero puts start past the end, which the
    // length check below refuses.
    for (unsigned textFlag : {0x08u, 0x10u}) {
        if (!(flags & textFlag))
            continue;
        const qint64 zero = start < remaining ? findZero(m_pos + start) : -1;
        start = zero < 0 ? remaining + 1 : zero - m_pos + 1;
    }
    if (flags & 0x02)
        start += 2;
    if (start > remaining || remaining - start < 8)
        fail("gzip body shorter than trailer");
    if (m_first && remaining - start == 8) {
        // Nothing between header and trailer: an empty body, as some writers leave it.
        finishMember(m_pos + start);
        return;
    }
    inflateReset(&m_inflater->zs);
    // Drops input left from the previous member; next() reads afresh from m_pos.
    m_inflater->zs.avail_in = 0;
    m_pos += start;
    m_inMember = true;
    m_crc = 0;
    m_memberLength = 0;
}

// end is the offset just after the compressed data, where the trailer starts.
void GunzipInputStream::finishMember(qint64 end)
{
    m_inMember = false;
    m_first = false;
    if (m_source.size() - end < 8)
        fail("gzip body shorter than trailer");
    const QByteArrayView trailer = m_source.read(end, 8, m_scratch);
    if (qFromLittleEndian<quint32>(trailer.data()) != m_crc)
        fail("gzip crc mismatch");
    // The trailer holds the length modulo 2^32: 5368709120 bytes are stored as 1073741824.
    if (qFromLittleEndian<quint32>(trailer.data() + 4) != quint32(quint64(m_memberLength) & 0xFFFFFFFFu))
        fail("gzip length mismatch");
    m_pos = end + 8;
    // What follows: nothing, zero padding, or the next member.
    for (qint64 at = m_pos; at < m_source.size();) {
        const qsizetype length = qsizetype(std::min<qint64>(kChunk, m_source.size() - at));
        const QByteArrayView piece = m_source.read(at, length, m_scratch);
        // Another member counts only directly after the trailer, not after padding. Returning with
        // m_inMember false makes next() start it.
        if (at == m_pos && piece.size() >= 2 && quint8(piece[0]) == 0x1F && quint8(piece[1]) == 0x8B)
            return;
        if (std::any_of(piece.begin(), piece.end(), [](char c) { return c != 0; }))
            fail("trailing data after gzip stream");
        at += length;
    }
    m_ended = true;
}

// The view points into m_output and holds until the next call. The loop goes on while a step
// yields no bytes, because an empty view would mean the end.
QByteArrayView GunzipInputStream::next(qsizetype max)
{
    z_stream &zs = m_inflater->zs;
    for (;;) {
        if (m_ended || max <= 0)
            return {};
        if (!m_inMember) {
            startMember();
            continue;
        }
        if (zs.avail_in == 0) {
            const qsizetype length = qsizetype(std::min<qint64>(kChunk, m_source.size() - m_pos));
            if (length <= 0)
                throw ArchiveError::compressionFailed(kProcessError); // the stream is cut short
            // zlib keeps pointing into this piece between calls, so it has a buffer apart from
            // m_scratch, which the framing reads reuse.
            const QByteArrayView piece = m_source.read(m_pos, length, m_input);
            m_pos += length;
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
            zs.avail_in = uInt(length);
        }
        const qsizetype room = std::min(max, kChunk);
        if (m_output.size() < room)
            m_output.resize(room); // grows to what the reader asks for, at most one chunk
        zs.next_out = reinterpret_cast<Bytef *>(m_output.data());
        zs.avail_out = uInt(room);
        const uInt inBefore = zs.avail_in;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype made = room - qsizetype(zs.avail_out);
        // Z_BUF_ERROR only says that nothing could be done this time, as when the input ran out;
        // the next round reads more.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw ArchiveError::compressionFailed(kProcessError);
        const QByteArrayView produced(m_output.constData(), made);
        m_crc = Crc32::update(m_crc, produced);
        m_memberLength += made;
        if (rc == Z_STREAM_END)
            finishMember(m_pos - zs.avail_in);
        if (made > 0)
            return produced;
        if (rc != Z_STREAM_END && zs.avail_in == inBefore && zs.avail_in != 0)
            throw ArchiveError::compressionFailed(kProcessError); // no progress with input left
    }
}

} // namespace Pelk
