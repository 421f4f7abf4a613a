#pragma once

#include "TarArchive.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace Pelk {

// The map of a sparse member in each of GNU tar's forms: the regions of the file the archive
// stores and the file's real size (the rest is zeros). Old GNU "S" members keep it in their
// header and extension blocks; pax 0.0 in repeated GNU.sparse.offset and GNU.sparse.numbytes
// records, 0.1 in GNU.sparse.map, 1.0 at the start of the member's contents. Everything in it
// is untrusted: a map is held to at most maxRegions regions, in order, inside the real size,
// and to exactly the bytes the member stores, else corruptedArchive "tar sparse map".
class TarSparseMap
{
public:
    static constexpr qsizetype maxRegions = 1'000'000;

    // An old GNU sparse header: its four entries and real size, then the extension blocks
    // that follow it in the stream while its flag says so.
    static TarSparseMap fromGnuHeader(QByteArrayView header, ArchiveInputStream &in);

    // Takes a pax record when it is one of GNU tar's sparse ones; false for any other. A
    // record that cannot be read makes the map damaged, which take() says.
    bool takePaxRecord(QByteArrayView key, QByteArrayView value);
    // Whether the records or header seen make the member sparse.
    bool isSparse() const { return m_realSize.has_value() || m_damaged; }
    // The real name the member's header does not hold (pax 0.1 and 1.0).
    const std::optional<QByteArray> &name() const { return m_name; }
    qint64 realSize() const { return m_realSize.value_or(0); }

    // The regions, checked against the member: for pax 1.0 read first from its contents
    // (body), whose rest must then be exactly the regions' bytes.
    std::vector<TarArchive::Region> take(TarArchive::Body &body);

private:
    void takeSparseRecord(QByteArrayView field, QByteArrayView value);
    void add(qint64 offset, qint64 length);
    void readMapFrom(TarArchive::Body &body);

    std::optional<qint64> m_realSize;
    std::optional<QByteArray> m_name;
    std::vector<TarArchive::Region> m_regions;
    std::optional<qint64> m_pendingOffset; // pax 0.0: an offset waiting for its length
    bool m_mapInBody = false;
    bool m_damaged = false;
};

} // namespace Pelk
