#include "CompressionEngine.h"

#include "ArchiveError.h"
#include "Crc32.h"

#include <Platform/WorkPool.h>

#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace Pelk {

namespace {

const QString kProcessError = QStringLiteral("compression_stream_process error");
const QString kInitError = QStringLiteral("compression_stream_init failed");

constexpr qsizetype kSliceSize = qsizetype(1) << 20; // per-thread slice of a parallel deflate
constexpr qsizetype kWindow = 32768;
constexpr qsizetype kMaxFeed = qsizetype(1) << 30; // zlib counts in 32-bit units
constexpr qsizetype kReserveCap = qsizetype(64) << 20;

// One deflate run over input; ends the stream when last, else with a sync flush so the next
// slice's stream can follow on a byte boundary.
QByteArray deflateSlice(QByteArrayView input, QByteArrayView dictionary, bool last)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ArchiveError::compressionFailed(kInitError);
    struct Guard { z_stream *s; ~Guard() { deflateEnd(s); } } guard{&zs};
    if (!dictionary.isEmpty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(dictionary.data()), uInt(dictionary.size()));

    QByteArray out;
    const qsizetype bound = qsizetype(deflateBound(&zs, uLong(std::min(input.size(), kMaxFeed)))) + 64;
    out.resize(std::min(bound, input.size() + (input.size() >> 3) + 1024));
    qsizetype produced = 0;
    qsizetype fed = 0;
    const int finalFlush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (zs.avail_in == 0 && fed < input.size()) {
            const qsizetype feed = std::min(input.size() - fed, kMaxFeed);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data() + fed));
            zs.avail_in = uInt(feed);
            fed += feed;
        }
        if (produced == out.size())
            out.resize(out.size() + std::max<qsizetype>(out.size() / 2, 65536));
        const qsizetype room = std::min(out.size() - produced, kMaxFeed);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(room);
        const int flush = fed == input.size() ? finalFlush : Z_NO_FLUSH;
        const int rc = deflate(&zs, flush);
        produced += room - qsizetype(zs.avail_out);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw ArchiveError::compressionFailed(kProcessError);
        if (!last && flush == Z_SYNC_FLUSH && zs.avail_in == 0 && zs.avail_out != 0)
            break; // the flush completed: every byte of this slice is out
    }
    out.truncate(produced);
    return out;
}

void appendLE32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 readLE32(const char *p) { return qFromLittleEndian<quint32>(p); }

// Where the deflate data of the gzip member at pos starts; throws the framing errors.
qsizetype memberBodyStart(QByteArrayView data, qsizetype pos)
{
    const qsizetype remaining = data.size() - pos;
    if (remaining < 18)
        throw ArchiveError::compressionFailed(QStringLiteral("gzip stream too short"));
    const auto *p = reinterpret_cast<const unsigned char *>(data.data() + pos);
    if (p[0] != 0x1F || p[1] != 0x8B)
        throw ArchiveError::compressionFailed(QStringLiteral("missing gzip magic"));
    if (p[2] != 0x08)
        throw ArchiveError::compressionFailed(QStringLiteral("unsupported gzip method"));
    const unsigned flags = p[3];
    qsizetype start = 10;
    if (flags & 0x04)
        start = 12 + qsizetype(p[10] | (p[11] << 8));
    for (unsigned textFlag : {0x08u, 0x10u}) {
        if (!(flags & textFlag))
            continue;
        if (start >= remaining) {
            start = remaining + 1;
            break;
        }
        const auto *nul = static_cast<const unsigned char *>(std::memchr(p + start, 0, size_t(remaining - start)));
        start = nul ? (nul - p) + 1 : remaining + 1;
    }
    if (flags & 0x02)
        start += 2;
    if (start > remaining || remaining - start < 8)
        throw ArchiveError::compressionFailed(QStringLiteral("gzip body shorter than trailer"));
    return pos + start;
}

bool allZero(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

} // namespace

QByteArray CompressionEngine::deflateRaw(QByteArrayView input, bool parallel)
{
    if (!parallel || input.size() <= 2 * kSliceSize)
        return deflateSlice(input, {}, true);
    const qsizetype count = (input.size() + kSliceSize - 1) / kSliceSize;
    std::vector<qsizetype> indexes(static_cast<size_t>(count));
    std::iota(indexes.begin(), indexes.end(), 0);
    const std::function<QByteArray(const qsizetype &)> work = [input, count](const qsizetype &i) {
        const qsizetype begin = i * kSliceSize;
        const qsizetype end = std::min(input.size(), begin + kSliceSize);
        const qsizetype dictStart = std::max<qsizetype>(0, begin - kWindow);
        return deflateSlice(input.sliced(begin, end - begin), input.sliced(dictStart, begin - dictStart), i == count - 1);
    };
    const QList<QByteArray> parts = QtConcurrent::blockingMapped<QList<QByteArray>>(WorkPool::cpu(), indexes, work);
    qsizetype total = 0;
    for (const QByteArray &part : parts)
        total += part.size();
    QByteArray out;
    out.reserve(total);
    for (const QByteArray &part : parts)
        out.append(part);
    return out;
}

CompressionEngine::InflateStatus CompressionEngine::inflateRaw(QByteArrayView input, qint64 limit, QByteArray &out,
                                                               qsizetype *consumed, qint64 sizeHint)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        throw ArchiveError::compressionFailed(kInitError);
    struct Guard { z_stream *s; ~Guard() { inflateEnd(s); } } guard{&zs};

    limit = std::max<qint64>(limit, 0);
    const qsizetype base = out.size();
    // A bounded first guess: never more than the input could expand to, nor than the cap.
    const qint64 maxRatioGuess = qint64(input.size()) * 1032 + 64;
    const qint64 reserve = std::min({std::max<qint64>(sizeHint, 64), maxRatioGuess, limit, qint64(kReserveCap)});
    out.resize(base + qsizetype(reserve));
    qint64 produced = 0;
    qsizetype fed = 0;
    unsigned char probe = 0;
    InflateStatus status = InflateStatus::truncated;
    for (;;) {
        if (zs.avail_in == 0 && fed < input.size()) {
            const qsizetype feed = std::min(input.size() - fed, kMaxFeed);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data() + fed));
            zs.avail_in = uInt(feed);
            fed += feed;
        }
        const bool atLimit = produced >= limit;
        if (!atLimit && base + produced == out.size()) {
            const qint64 grow = std::max<qint64>(produced / 2, 65536);
            out.resize(base + qsizetype(std::min<qint64>(produced + grow, limit)));
        }
        // At the limit one probe byte tells a stream that ends there from a larger one.
        const qsizetype room = atLimit ? 1 : std::min<qsizetype>(out.size() - base - produced, kMaxFeed);
        zs.next_out = atLimit ? &probe : reinterpret_cast<Bytef *>(out.data() + base + produced);
        zs.avail_out = uInt(room);
        const uInt inBefore = zs.avail_in;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype made = room - qsizetype(zs.avail_out);
        if (atLimit && made > 0) {
            status = InflateStatus::exceeded;
            break;
        }
        produced += made;
        if (rc == Z_STREAM_END) {
            status = InflateStatus::finished;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw ArchiveError::compressionFailed(kProcessError);
        const bool progressed = made > 0 || zs.avail_in != inBefore;
        if (!progressed && zs.avail_out != 0 && !(zs.avail_in == 0 && fed < input.size()))
            break; // no progress with room to spare: the input is cut short
    }
    out.truncate(base + qsizetype(produced));
    if (consumed)
        *consumed = fed - qsizetype(zs.avail_in);
    return status;
}

QByteArray CompressionEngine::gzip(QByteArrayView data)
{
    const QByteArray body = deflateRaw(data);
    QByteArray out;
    out.reserve(body.size() + 18);
    out.append("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
    out.append(body);
    appendLE32(out, Crc32::compute(data));
    appendLE32(out, quint32(quint64(data.size()) & 0xFFFFFFFFu));
    return out;
}

QByteArray CompressionEngine::gunzip(QByteArrayView data, qint64 limit)
{
    QByteArray out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype start = memberBodyStart(data, pos);
        const qsizetype memberBase = out.size();
        qsizetype trailer;
        if (pos == 0 && data.size() - start == 8) {
            trailer = start; // nothing between header and trailer: an empty body, as old writers left it
        } else {
            qsizetype used = 0;
            const quint32 storedLength = readLE32(data.data() + data.size() - 4);
            const auto status = inflateRaw(data.sliced(start), limit - out.size(), out, &used, storedLength);
            if (status == InflateStatus::exceeded)
                throw ArchiveError::compressionFailed(QStringLiteral("inflated data exceeds limit"));
            if (status == InflateStatus::truncated)
                throw ArchiveError::compressionFailed(kProcessError);
            trailer = start + used;
            if (data.size() - trailer < 8)
                throw ArchiveError::compressionFailed(QStringLiteral("gzip body shorter than trailer"));
        }
        const QByteArrayView member = QByteArrayView(out).sliced(memberBase);
        if (readLE32(data.data() + trailer) != Crc32::compute(member))
            throw ArchiveError::compressionFailed(QStringLiteral("gzip crc mismatch"));
        if (readLE32(data.data() + trailer + 4) != quint32(quint64(member.size()) & 0xFFFFFFFFu))
            throw ArchiveError::compressionFailed(QStringLiteral("gzip length mismatch"));
        pos = trailer + 8;
        const QByteArrayView rest = data.sliced(pos);
        if (rest.isEmpty() || allZero(rest))
            return out;
        if (rest.size() < 2 || quint8(rest[0]) != 0x1F || quint8(rest[1]) != 0x8B)
            throw ArchiveError::compressionFailed(QStringLiteral("trailing data after gzip stream"));
    }
}

} // namespace Pelk
