#pragma once

#include "FileEntry.h"

#include <algorithm>

namespace Pelk::ListedBytes {

// What an entry adds to a sum of file sizes (a folder's or a selection's figures in the status
// strip): its size as the listing read it (a link its target's, a dangling link its own),
// nothing for a folder. One rule, so that a row, its folder's sum and a selection agree.
inline qint64 of(const FileEntry &entry)
{
    return entry.isDirectory() ? 0 : std::max<qint64>(entry.size(), 0);
}

} // namespace Pelk::ListedBytes
