/*
 * Turns one archive member into a series of chunks: stored bytes pass through as read, deflated
 * ones go through zlib. The constructor picks the path from the record's method, and the caller
 * then calls next() until it returns an empty view. Each chunk is counted and added to the CRC
 * before it is handed out, but the totals are compared only at the end, so a caller that stops
 * early holds unverified data. The inflate stream belongs to the thread, which can therefore
 * decode only one deflated member at a time.
 */
#include "ZipMemberReader.h"

#include "ArchiveError.h"
#include "Crc32.h"

#include <zlib.h>

namespace Pelk {

namespace {

const QString kProcessError = QStringLiteral("compression_stream_process error");

// The inflate stream of the calling thread, reset for each member rather than made anew (its
// state and 32 KiB window were allocated and freed for every member).
struct ThreadStream
{
    z_stream zs{};
    bool made = false;

    ~ThreadStream()
    {
        if (made)
            inflateEnd(&zs);
    }
};

// Reuses the thread's stream when its reset succeeds, else ends it and builds another. The thread
// keeps ownership, so callers must not end the stream or use it after the thread exits.
z_stream *freshStream()
{
    thread_local ThreadStream stream;
    if (stream.made && inflateReset(&stream.zs) == Z_OK) {
        // The reset leaves the buffers of the last use, which may have ended in the middle.
        stream.zs.next_in = nullptr;
        stream.zs.avail_in = 0;
        return &stream.zs;
    }
    if (stream.made)
        inflateEnd(&stream.zs);
    stream.zs = z_stream{};
    // Negative window bits select raw deflate: ZIP members carry no zlib header or checksum
    // trailer.
    stream.made = inflateInit2(&stream.zs, -MAX_WBITS) == Z_OK;
    if (!stream.made)
        throw ArchiveError::compressionFailed(QStringLiteral("compression_stream_init failed"));
    return &stream.zs;
}

} // namespace

ZipMemberReader::ZipMemberReader(const ZipArchive::CentralRecord &record, const ArchiveByteSource &source,
                                 QByteArray &input, QByteArray &output)
    : ZipMemberReader(record, ZipArchive::dataOffset(record, source, input), source, input, output)
{
}

ZipMemberReader::ZipMemberReader(const ZipArchive::CentralRecord &record, qint64 dataStart,
                                 const ArchiveByteSource &source, QByteArray &input, QByteArray &output)
    : m_record(record), m_source(source), m_input(input), m_output(output)
{
    m_position = dataStart;
    m_remainingInput = record.compressedSize;
    if (record.method == 0) {
        if (record.compressedSize != record.uncompressedSize)
            throw ArchiveError::corruptedArchive(QStringLiteral("size mismatch"));
    } else if (record.method == 8) {
        m_inflater = freshStream();
    } else {
        throw ArchiveError::unsupportedFormat(ArchiveFormat::zip);
    }
}

ZipMemberReader::~ZipMemberReader() = default;

QByteArrayView ZipMemberReader::next()
{
    if (m_done)
        return {};
    const QByteArrayView chunk = m_inflater ? nextDeflated() : nextStored();
    if (chunk.isEmpty())
        finish();
    return chunk;
}

QByteArrayView ZipMemberReader::produced(QByteArrayView chunk)
{
    m_produced += chunk.size();
    // Tested before the chunk is returned: with 10 bytes recorded and 8 produced, a chunk of 4
    // makes 12 and throws, so none of those 4 reach the caller.
    if (m_produced > qint64(m_record.uncompressedSize))
        throw ArchiveError::corruptedArchive(QStringLiteral("member larger than recorded size"));
    m_crc = Crc32::update(m_crc, chunk);
    return chunk;
}

QByteArrayView ZipMemberReader::nextStored()
{
    if (m_remainingInput == 0)
        return {};
    const qsizetype length = qsizetype(std::min<qint64>(m_remainingInput, chunkSize));
    const QByteArrayView chunk = m_source.read(m_position, length, m_input);
    m_position += length;
    m_remainingInput -= length;
    return produced(chunk);
}

QByteArrayView ZipMemberReader::nextDeflated()
{
    z_stream &zs = *m_inflater;
    if (m_output.size() < chunkSize)
        m_output.resize(chunkSize);
    while (!m_streamEnded) {
        // Refilled only once zlib has used up the last piece, since next_in points into it and a
        // new read may reuse m_input.
        if (zs.avail_in == 0 && m_remainingInput > 0) {
            const qsizetype length = qsizetype(std::min<qint64>(m_remainingInput, chunkSize));
            const QByteArrayView piece = m_source.read(m_position, length, m_input);
            m_position += length;
            m_remainingInput -= length;
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
            zs.avail_in = uInt(length);
        }
        zs.next_out = reinterpret_cast<Bytef *>(m_output.data());
        zs.avail_out = uInt(chunkSize);
        const uInt inBefore = zs.avail_in;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR says only that no progress was possible; the check at the end of the loop
        // decides whether that is fatal.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw ArchiveError::compressionFailed(kProcessError);
        const qsizetype made = chunkSize - qsizetype(zs.avail_out);
        m_streamEnded = rc == Z_STREAM_END;
        // The last bytes can arrive together with Z_STREAM_END; they go out now, and the next call
        // skips the loop and returns empty.
        if (made > 0)
            return produced(QByteArrayView(m_output.constData(), made));
        // Nothing used and nothing made: the member's data end mid-stream.
        if (!m_streamEnded && zs.avail_in == inBefore)
            throw ArchiveError::compressionFailed(kProcessError);
    }
    return {};
}

void ZipMemberReader::finish()
{
    m_done = true;
    // Catches too few bytes, as produced() has already thrown on too many.
    if (m_produced != qint64(m_record.uncompressedSize))
        throw ArchiveError::corruptedArchive(QStringLiteral("size mismatch"));
    if (m_crc != m_record.crc)
        throw ArchiveError::corruptedArchive(QStringLiteral("crc mismatch"));
}

} // namespace Pelk
