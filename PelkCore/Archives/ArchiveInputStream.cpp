#include "ArchiveInputStream.h"

#include <algorithm>
#include <cstring>

namespace Pelk {

namespace {
constexpr qsizetype kChunk = qsizetype(1) << 20;
constexpr qsizetype kReadAhead = qsizetype(64) << 10;
// The most read from the source at once: a buffer that stays warm in the cache and is faulted
// in once (a 1 MiB one was a sixth of a tar extraction's page faults).
constexpr qsizetype kLargestRead = qsizetype(256) << 10;
} // namespace

QByteArrayView ArchiveInputStream::readExactly(qsizetype length, QByteArray &buffer)
{
    if (buffer.size() < length)
        buffer.resize(length);
    qsizetype got = 0;
    while (got < length) {
        const QByteArrayView piece = next(length - got);
        if (piece.isEmpty())
            break;
        std::memcpy(buffer.data() + got, piece.data(), size_t(piece.size()));
        got += piece.size();
    }
    return QByteArrayView(buffer.constData(), got);
}

qint64 ArchiveInputStream::skip(qint64 length)
{
    qint64 skipped = 0;
    while (skipped < length) {
        const QByteArrayView piece = next(qsizetype(std::min<qint64>(length - skipped, kChunk)));
        if (piece.isEmpty())
            break;
        skipped += piece.size();
    }
    return skipped;
}

QByteArrayView SourceInputStream::next(qsizetype max)
{
    if (m_ahead.isEmpty()) {
        // At least kReadAhead bytes at a time: a tar member's header and the small contents
        // after it come out of one read, not one each.
        const qsizetype length = qsizetype(std::min<qint64>({std::max(qint64(max), qint64(kReadAhead)), qint64(kLargestRead),
                                                              m_source.size() - m_offset}));
        if (length <= 0 || max <= 0)
            return {};
        m_ahead = m_source.read(m_offset, length, m_buffer);
        m_offset += length;
    }
    const QByteArrayView piece = m_ahead.first(std::min(max, m_ahead.size()));
    m_ahead = m_ahead.sliced(piece.size());
    return piece;
}

qint64 SourceInputStream::skip(qint64 length)
{
    const qsizetype ahead = qsizetype(std::min<qint64>(length, m_ahead.size()));
    m_ahead = m_ahead.sliced(ahead);
    const qint64 skipped = std::min(length - ahead, m_source.size() - m_offset);
    m_offset += skipped;
    return ahead + skipped;
}

} // namespace Pelk
