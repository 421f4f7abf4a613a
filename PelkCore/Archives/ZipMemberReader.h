#pragma once

#include "ZipArchive.h"

#include <QByteArray>
#include <QByteArrayView>


struct z_stream_s; // zlib's stream

namespace Pelk {

// One ZIP member's contents, read and decoded a chunk at a time through the caller's reused
// buffers (each at most chunkSize): output past the recorded size stops at once, and the end
// is checked against the recorded size and CRC-32. Failures: corruptedArchive ("member larger
// than recorded size", "size mismatch", "crc mismatch"), compressionFailed for damaged
// deflate data, unsupportedFormat(zip) for another method. Deflated members are read through
// the calling thread's inflate stream: one reader at a time per thread.
class ZipMemberReader
{
public:
    static constexpr qsizetype chunkSize = qsizetype(1) << 20;

    ZipMemberReader(const ZipArchive::CentralRecord &record, const ArchiveByteSource &source, QByteArray &input,
                    QByteArray &output);
    // The same when where the member's data start (after its local header) is known already.
    ZipMemberReader(const ZipArchive::CentralRecord &record, qint64 dataStart, const ArchiveByteSource &source,
                    QByteArray &input, QByteArray &output);
    ~ZipMemberReader();
    ZipMemberReader(const ZipMemberReader &) = delete;
    ZipMemberReader &operator=(const ZipMemberReader &) = delete;

    // The next chunk; empty once the member is read and its checks have passed.
    QByteArrayView next();

private:
    QByteArrayView nextStored();
    QByteArrayView nextDeflated();
    QByteArrayView produced(QByteArrayView chunk);
    void finish();

    const ZipArchive::CentralRecord &m_record;
    const ArchiveByteSource &m_source;
    QByteArray &m_input;
    QByteArray &m_output;
    qint64 m_position = 0; // next compressed byte to read
    qint64 m_remainingInput = 0;
    qint64 m_produced = 0;
    quint32 m_crc = 0;
    bool m_streamEnded = false;
    bool m_done = false;
    z_stream_s *m_inflater = nullptr; // the thread's stream, reset for this member
};

} // namespace Pelk
