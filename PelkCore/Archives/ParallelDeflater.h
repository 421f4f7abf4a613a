#pragma once

#include "ArchiveSink.h"

#include <QFuture>

#include <deque>
#include <memory>
#include <vector>

namespace Pelk {

// One raw deflate stream of bytes written piece by piece: made in 1 MiB slices on the CPU
// pool, each primed with the 32 KiB before it and joined with sync flushes, and written to
// out in order. At most a few slices per thread are in flight and their buffers are reused,
// so memory stays bounded whatever the size; the CRC-32 is taken per slice and combined.
class ParallelDeflater : public ArchiveSink
{
public:
    explicit ParallelDeflater(ArchiveSink &out);
    ~ParallelDeflater() override;
    ParallelDeflater(const ParallelDeflater &) = delete;
    ParallelDeflater &operator=(const ParallelDeflater &) = delete;

    void append(QByteArrayView bytes) override;
    // Reads the file straight into the slices.
    qint64 appendFromFile(int fd, qint64 length, const QString &path) override;

    struct Totals
    {
        quint32 crc = 0;
        quint64 inputLength = 0;
        quint64 outputLength = 0;
    };
    // Ends the stream (once) and returns what went in and came out.
    Totals finish();

private:
    struct Slice;
    void submit(bool last);
    void writeFront();

    ArchiveSink &m_out;
    std::unique_ptr<Slice> m_current;
    QByteArray m_window; // the last 32 KiB of input, the next slice's dictionary
    std::deque<std::unique_ptr<Slice>> m_inFlight;
    std::vector<std::unique_ptr<Slice>> m_free;
    Totals m_totals;
    qsizetype m_maxInFlight;
};

} // namespace Pelk
