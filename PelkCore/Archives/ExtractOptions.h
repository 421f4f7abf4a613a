#pragma once

#include "CompressionEngine.h"

#include <Platform/CancellationToken.h>

namespace Pelk {

// How an extraction treats what is already in the destination, and its guards.
struct ExtractOptions
{
    // true: a member replaces a file of the same name (by a rename, never by writing through
    // it); false: a name already taken fails the extraction with EEXIST ("Extract Here").
    bool replaceExisting = true;
    // Total bytes the extraction may inflate before it counts as a decompression bomb.
    qint64 inflateLimit = CompressionEngine::defaultInflateLimit;
    CancellationToken token;
};

} // namespace Pelk
