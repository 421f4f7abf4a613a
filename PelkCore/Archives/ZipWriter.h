#pragma once

#include "ArchiveSourcePlanner.h"

#include <Platform/CancellationToken.h>

#include <QList>
#include <QUrl>

#include <memory>

namespace Pelk {

class PartialJournal;

// Writes ZIP archives: every file deflated, every folder an empty stored member, no ZIP64;
// version made by 0x0314 (Unix, 2.0) with the POSIX mode in the external attributes, and the
// UTF-8 flag on every name that is UTF-8 (a name that is not is stored as its bytes, without
// the flag, as Info-ZIP's zip stores it). Small files are read and deflated side by side;
// a large file streams through the parallel deflater in slices, so memory stays bounded.
class ZipWriter
{
public:
    ZipWriter() = delete;

    // Packs the sources into a temporary sibling of destination and moves it into place
    // without replacing anything; returns destination. An archive past the format's limits
    // (65,535 members, names or sizes/offsets of 4 GiB) fails with io "zip limit exceeded: ...",
    // a file's size before any of it is read.
    static QUrl create(const QList<QUrl> &sources, const QUrl &destination, const CancellationToken &token = {},
                       const std::shared_ptr<PartialJournal> &journal = {});
};

} // namespace Pelk
