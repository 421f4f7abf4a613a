#include "CompressionEngine.h"

#include "ArchiveError.h"
#include "Crc32.h"
#include "GunzipInputStream.h"
#include "GzipSink.h"

#include <Platform/WorkPool.h>

#include <QtConcurrent/QtConcurrentMap>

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

// Hands zlib the next part of input once it has used up the last (it counts in 32 bits).
void feedInput(z_stream &zs, QByteArrayView input, qsizetype &fed)
{
    if (zs.avail_in != 0 || fed >= input.size())
        return;
    const qsizetype feed = std::min(input.size() - fed, kMaxFeed);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data() + fed));
    zs.avail_in = uInt(feed);
    fed += feed;
}

} // namespace

void CompressionEngine::deflateSliceInto(QByteArrayView input, QByteArrayView dictionary, bool last, QByteArray &out)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ArchiveError::compressionFailed(kInitError);
    struct Guard { z_stream *s; ~Guard() { deflateEnd(s); } } guard{&zs};
    if (!dictionary.isEmpty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(dictionary.data()), uInt(dictionary.size()));

    const qsizetype base = out.size();
    out.resize(base + input.size() + (input.size() >> 3) + 1024);
    qsizetype produced = 0;
    qsizetype fed = 0;
    const int finalFlush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        feedInput(zs, input, fed);
        if (base + produced == out.size())
            out.resize(out.size() + std::max<qsizetype>((out.size() - base) / 2, 65536));
        const qsizetype room = std::min(out.size() - base - produced, kMaxFeed);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + base + produced);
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
    out.truncate(base + produced);
}

QByteArray CompressionEngine::deflateRaw(QByteArrayView input, bool parallel)
{
    if (!parallel || input.size() <= 2 * kSliceSize) {
        QByteArray out;
        deflateSliceInto(input, {}, true, out);
        return out;
    }
    const qsizetype count = (input.size() + kSliceSize - 1) / kSliceSize;
    std::vector<qsizetype> indexes(static_cast<size_t>(count));
    std::iota(indexes.begin(), indexes.end(), 0);
    const std::function<QByteArray(const qsizetype &)> work = [input, count](const qsizetype &i) {
        const qsizetype begin = i * kSliceSize;
        const qsizetype end = std::min(input.size(), begin + kSliceSize);
        const qsizetype dictStart = std::max<qsizetype>(0, begin - kWindow);
        QByteArray out;
        deflateSliceInto(input.sliced(begin, end - begin), input.sliced(dictStart, begin - dictStart), i == count - 1, out);
        return out;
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
        feedInput(zs, input, fed);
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
    MemorySink out;
    GzipSink gzip(out);
    gzip.append(data);
    gzip.finish();
    return out.data();
}

QByteArray CompressionEngine::gunzip(QByteArrayView data, qint64 limit)
{
    const MemoryByteSource source(data);
    GunzipInputStream stream(source, limit);
    QByteArray out;
    for (QByteArrayView piece = stream.next(kSliceSize); !piece.isEmpty(); piece = stream.next(kSliceSize))
        out.append(piece);
    return out;
}

} // namespace Pelk
