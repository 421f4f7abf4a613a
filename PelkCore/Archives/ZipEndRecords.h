#pragma once

#include "ArchiveByteSource.h"

namespace Pelk {

// Where a ZIP's central directory lies and how many records it holds, from the end of the
// archive: the end record nearest the end and, when a ZIP64 locator stands right before it,
// the ZIP64 end record the locator points to. The ZIP64 record's 64-bit figures are the ones
// used; a figure the end record holds too must agree with it unless it is the "see ZIP64"
// mark (0xFFFF, 0xFFFFFFFF). Every figure is checked against the archive's size.
struct ZipEndRecords
{
    quint64 count = 0; // central directory records, as recorded (read and compared by the caller)
    qint64 directoryOffset = 0;
    qint64 directorySize = 0;
    bool zip64 = false;

    // corruptedArchive: "too small for zip", "EOCD not found", "ZIP64 end record bad",
    // "end records disagree", "central directory bounds".
    static ZipEndRecords read(const ArchiveByteSource &source);
};

} // namespace Pelk
