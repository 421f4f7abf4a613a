#include "GzipSink.h"

#include <QtEndian>

namespace Pelk {

GzipSink::GzipSink(ArchiveSink &out) : m_out(out), m_deflater(out)
{
    // The deflater writes nothing before its first slice is done, so the header comes first.
    m_out.append(QByteArrayView("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10));
}

void GzipSink::finish()
{
    const ParallelDeflater::Totals totals = m_deflater.finish();
    char trailer[8];
    qToLittleEndian(totals.crc, trailer);
    qToLittleEndian(quint32(totals.inputLength & 0xFFFFFFFFu), trailer + 4);
    m_out.append(QByteArrayView(trailer, 8));
}

} // namespace Pelk
