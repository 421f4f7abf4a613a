#pragma once

#include "ArchiveSink.h"
#include "ArchiveSourcePlanner.h"

#include <Platform/CancellationToken.h>

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

namespace Pelk {

// Writes POSIX ustar streams: files, folders and links stored as links (typeflag "2", a text
// past 100 bytes in a GNU long-link member before it), names (bytes, as the file system gave
// them) split between the name and prefix fields, two zero blocks at the end and no padding
// to a record size. Files are streamed through one reused buffer, so memory does not grow with
// the archive.
class TarWriter
{
public:
    TarWriter() = delete;

    // Streams the sources into out. A path that does not fit a header fails with io
    // "tar entry name too long: PATH" or "tar entry name cannot be split: PATH"; a file of
    // 8 GiB or more with io "tar entry too large: PATH"; a file that changes size while it
    // is read with io "file changed while archived: PATH".
    static void write(const QList<QUrl> &sources, ArchiveSink &out, const CancellationToken &token = {});
    // The whole stream in memory.
    static QByteArray encode(const QList<QUrl> &sources, const CancellationToken &token = {});

    // One member's header, contents and padding (a link's contents are its plan's target).
    static void writeRecord(const ArchiveEntryPlan &plan, QByteArrayView contents, ArchiveSink &out);

    // (name, prefix) of a member path.
    static std::pair<QByteArray, QByteArray> splitName(const QByteArray &path);
};

} // namespace Pelk
