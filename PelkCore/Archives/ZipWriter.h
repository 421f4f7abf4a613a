#pragma once

#include "ArchiveSourcePlanner.h"

#include <Platform/CancellationToken.h>

#include <QList>
#include <QUrl>

#include <memory>

namespace Pelk {

class PartialJournal;

// Writes ZIP archives: every file deflated, every folder an empty stored member, every link
// stored as Info-ZIP's "zip -y" stores it (mode S_IFLNK | 0777, its text as data); version
// made by 0x0314 (Unix, 2.0) with the POSIX mode in the external attributes, and the UTF-8
// flag on every name that is UTF-8 (a name that is not is stored as its bytes, without the
// flag, as Info-ZIP's zip stores it). What does not fit the classic fields goes into ZIP64
// (version 4.5): a member's sizes or offset from 4 GiB on in its ZIP64 extra field, and the
// ZIP64 end record with its locator from 65,535 members or a directory past 4 GiB on. A file
// whose deflated size might reach 4 GiB gets its sizes in a ZIP64 local header before its
// data are written. Small files are read and deflated side by side; a large file streams
// through the parallel deflater in slices, so memory stays bounded.
class ZipWriter
{
public:
    ZipWriter() = delete;

    // Packs the sources into a temporary sibling of destination and moves it into place
    // without replacing anything; returns destination. A name longer than 65,535 bytes fails
    // with io "zip limit exceeded: NAME" before its member is written.
    static QUrl create(const QList<QUrl> &sources, const QUrl &destination, const CancellationToken &token = {},
                       const std::shared_ptr<PartialJournal> &journal = {});
};

} // namespace Pelk
