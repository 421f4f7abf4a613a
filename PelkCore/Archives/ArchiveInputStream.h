#pragma once

#include "ArchiveByteSource.h"

#include <QByteArray>
#include <QByteArrayView>

namespace Pelk {

// Bytes read front to back: a tar stream straight from its source or out of gzip.
class ArchiveInputStream
{
public:
    virtual ~ArchiveInputStream() = default;

    // Up to max bytes (at least one unless the stream has ended), valid until the next call.
    // An empty view means the end.
    virtual QByteArrayView next(qsizetype max) = 0;

    // Reads exactly length bytes into buffer (reused); fewer only at the end of the stream.
    QByteArrayView readExactly(qsizetype length, QByteArray &buffer);
    // Passes over up to length bytes; returns how many there were.
    virtual qint64 skip(qint64 length);
};

// A byte source read in order, in chunks through one reused buffer, 64 KiB or more at a time.
class SourceInputStream : public ArchiveInputStream
{
public:
    explicit SourceInputStream(const ArchiveByteSource &source) : m_source(source) {}
    QByteArrayView next(qsizetype max) override;
    qint64 skip(qint64 length) override;

private:
    const ArchiveByteSource &m_source;
    qint64 m_offset = 0; // the next byte to read from the source
    QByteArray m_buffer;
    QByteArrayView m_ahead; // read from the source, not yet given out
};

} // namespace Pelk
