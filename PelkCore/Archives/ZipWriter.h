#pragma once

#include "ArchiveSourcePlanner.h"

#include <Platform/CancellationToken.h>

#include <QList>
#include <QUrl>

namespace Pelk {

// Writes ZIP archives: every file deflated, every folder an empty stored member, UTF-8 names,
// no ZIP64. Files are read and deflated side by side and written in plan order.
class ZipWriter
{
public:
    ZipWriter() = delete;

    // Packs the sources into a temporary sibling of destination and moves it into place
    // without replacing anything; returns destination. An archive past the format's limits
    // (65,535 members, names or sizes/offsets of 4 GiB) fails with io "zip limit exceeded: ...".
    static QUrl create(const QList<QUrl> &sources, const QUrl &destination, const CancellationToken &token = {});
};

} // namespace Pelk
