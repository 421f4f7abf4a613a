#pragma once

#include "ArchiveSink.h"
#include "ParallelDeflater.h"

namespace Pelk {

// Gzip framing around a stream written piece by piece: one member (1F 8B 08 00, no time,
// XFL 0, OS FF) whose deflate data come from a ParallelDeflater, then CRC-32 and length.
class GzipSink : public ArchiveSink
{
public:
    explicit GzipSink(ArchiveSink &out);

    void append(QByteArrayView bytes) override { m_deflater.append(bytes); }
    qint64 appendFromFile(int fd, qint64 length, const QString &path) override
    {
        return m_deflater.appendFromFile(fd, length, path);
    }
    // Ends the deflate stream and writes the trailer (CRC-32 and length).
    void finish();

private:
    ArchiveSink &m_out;
    ParallelDeflater m_deflater;
};

} // namespace Pelk
