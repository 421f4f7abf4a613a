#pragma once

#include "ArchiveInputStream.h"

#include <memory>

namespace Pelk {

// The decoded contents of a gzip file, member after member to the end of the data, read in
// chunks through reused buffers. Each member's CRC-32 and length are checked when it ends;
// zero bytes after the last member are padding, anything else there is an error, and so is
// a stream cut off before its trailer. Output is not capped: the caller's reader or the
// destination's free space bound it. Failures are compressionFailed with the framing's reasons.
class GunzipInputStream : public ArchiveInputStream
{
public:
    explicit GunzipInputStream(const ArchiveByteSource &source);
    ~GunzipInputStream() override;
    GunzipInputStream(const GunzipInputStream &) = delete;
    GunzipInputStream &operator=(const GunzipInputStream &) = delete;

    QByteArrayView next(qsizetype max) override;

private:
    void startMember();
    void finishMember(qint64 end);
    qint64 findZero(qint64 from) const;

    const ArchiveByteSource &m_source;
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
    qint64 m_pos = 0; // next member header, or next input byte while in a member
    bool m_inMember = false;
    bool m_ended = false;
    bool m_first = true;
    quint32 m_crc = 0;
    qint64 m_memberLength = 0;
    QByteArray m_input;
    QByteArray m_output;
    mutable QByteArray m_scratch;
};

} // namespace Pelk
