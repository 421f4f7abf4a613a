#pragma once

#include "ArchiveSink.h"

#include <QFuture>

#include <deque>
#include <memory>
#include <vector>

namespace Pelk {

// Gzip framing around a stream written piece by piece: one member (1F 8B 08 00, no time,
// XFL 0, OS FF) whose deflate data is made in 1 MiB slices on the CPU pool, each primed with
// the 32 KiB before it and joined with sync flushes into one stream, then written in order.
// Buffers are reused, so memory stays a few slices per thread whatever the size.
class GzipSink : public ArchiveSink
{
public:
    explicit GzipSink(ArchiveSink &out);
    ~GzipSink() override;
    GzipSink(const GzipSink &) = delete;
    GzipSink &operator=(const GzipSink &) = delete;

    void append(QByteArrayView bytes) override;
    // Ends the deflate stream and writes the trailer (CRC-32 and length).
    void finish();

private:
    struct Slice;
    void submit(bool last);
    void writeFront();

    ArchiveSink &m_out;
    std::unique_ptr<Slice> m_current;
    QByteArray m_window; // the last 32 KiB of input, the next slice's dictionary
    std::deque<std::unique_ptr<Slice>> m_inFlight;
    std::vector<std::unique_ptr<Slice>> m_free;
    quint32 m_crc = 0;
    quint64 m_length = 0;
    qsizetype m_maxInFlight;
};

} // namespace Pelk
