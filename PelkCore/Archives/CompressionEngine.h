#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Pelk {

// Raw deflate (RFC 1951) through zlib, and the gzip framing (RFC 1952) around it, for whole
// buffers; archives stream through ParallelDeflater, GunzipInputStream and ZipMemberReader.
class CompressionEngine
{
public:
    CompressionEngine() = delete;

    // A whole buffer as one raw deflate stream at the library's default level. Large inputs
    // are cut into slices deflated side by side (each primed with the 32 KiB before it) and
    // joined into one stream; parallel = false keeps it on the calling thread.
    static QByteArray deflateRaw(QByteArrayView input, bool parallel = true);

    // Deflates one slice of a stream and appends it to out (whose capacity is reused):
    // primed with dictionary (the 32 KiB before the slice), ended when last, else closed with
    // a sync flush so the next slice can follow on a byte boundary.
    static void deflateSliceInto(QByteArrayView input, QByteArrayView dictionary, bool last, QByteArray &out);

    // A single gzip member: 1F 8B 08 00, no time, XFL 0, OS FF, raw deflate, CRC-32, length.
    static QByteArray gzip(QByteArrayView data);

    // Every member of a gzip file, decoded and joined; each member's CRC-32 and length are
    // checked. Zero bytes after the last member are padding; anything else there is an error.
    static QByteArray gunzip(QByteArrayView data);
};

} // namespace Pelk
