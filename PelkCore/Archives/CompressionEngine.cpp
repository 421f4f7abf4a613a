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

// The raw deflate stream of the calling thread, reset between uses rather than made anew: a
// new zlib stream per member allocated its 256 KiB of state, had the kernel fault it in and
// took it back each time, which cost more than deflating a small file. deflateReset leaves a
// stream as deflateInit2 makes it, so the output is the same byte for byte. The state goes
// with its thread (the pools' threads end after idling).
struct ThreadStream
{
    z_stream zs{};
    bool made = false;

    ~ThreadStream()
    {
        if (made)
            deflateEnd(&zs);
    }
};

z_stream &freshStream()
{
    thread_local ThreadStream stream;
    if (stream.made && deflateReset(&stream.zs) == Z_OK) {
        // The reset leaves the buffers of the last use, which may have ended in the middle.
        stream.zs.next_in = nullptr;
        stream.zs.avail_in = 0;
        return stream.zs;
    }
    if (stream.made)
        deflateEnd(&stream.zs); // cannot happen with a stream this code made; start again
    stream.zs = z_stream{};
    stream.made = deflateInit2(&stream.zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!stream.made)
        throw ArchiveError::compressionFailed(kInitError);
    return stream.zs;
}

} // namespace

void CompressionEngine::deflateSliceInto(QByteArrayView input, QByteArrayView dictionary, bool last, QByteArray &out)
{
    z_stream &zs = freshStream();
    if (!dictionary.isEmpty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(dictionary.data()), uInt(dictionary.size()));

    const qsizetype base = out.size();
    const qsizetype bound = base + input.size() + (input.size() >> 3) + 1024;
    // An empty buffer too small for this input takes a new block: growing it would have
    // realloc copy the whole of the old one, which held nothing (a tenth of packing a ZIP of
    // small files went to such copies and the faults of their pages).
    if (base == 0 && out.capacity() < bound)
        out = QByteArray();
    out.resize(bound);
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

QByteArray CompressionEngine::gzip(QByteArrayView data)
{
    MemorySink out;
    GzipSink gzip(out);
    gzip.append(data);
    gzip.finish();
    return out.data();
}

QByteArray CompressionEngine::gunzip(QByteArrayView data)
{
    const MemoryByteSource source(data);
    GunzipInputStream stream(source);
    QByteArray out;
    for (QByteArrayView piece = stream.next(kSliceSize); !piece.isEmpty(); piece = stream.next(kSliceSize))
        out.append(piece);
    return out;
}

} // namespace Pelk
