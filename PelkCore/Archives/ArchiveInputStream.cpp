#include "ArchiveInputStream.h"

#include <cstring>

namespace Pelk {

namespace {
constexpr qsizetype kChunk = qsizetype(1) << 20;
}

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
    const qsizetype length = qsizetype(std::min<qint64>({qint64(max), qint64(kChunk), m_source.size() - m_offset}));
    if (length <= 0)
        return {};
    const QByteArrayView piece = m_source.read(m_offset, length, m_buffer);
    m_offset += length;
    return piece;
}

qint64 SourceInputStream::skip(qint64 length)
{
    const qint64 skipped = std::min(length, m_source.size() - m_offset);
    m_offset += skipped;
    return skipped;
}

} // namespace Pelk
