#pragma once

#include "ArchiveSourcePlanner.h"

#include <Platform/CancellationToken.h>

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

namespace Pelk {

// Writes POSIX ustar streams: files and folders, names split between the name and prefix
// fields, two zero blocks at the end and no padding to a record size.
class TarWriter
{
public:
    TarWriter() = delete;

    // The whole stream of the sources. A path that does not fit a header fails with io
    // "tar entry name too long: PATH" or "tar entry name cannot be split: PATH"; a file of
    // 8 GiB or more with io "tar entry too large: PATH".
    static QByteArray encode(const QList<QUrl> &sources, const CancellationToken &token = {});

    // Appends one member's header, contents and padding.
    static void writeRecord(const ArchiveEntryPlan &plan, const QByteArray &contents, QByteArray &out);

    // (name, prefix) of a member path.
    static std::pair<QByteArray, QByteArray> splitName(const QString &path);
};

} // namespace Pelk
