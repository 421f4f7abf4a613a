#pragma once

#include <Platform/CancellationToken.h>

#include <memory>

namespace Pelk {

class PartialJournal;

// How an extraction treats what is already in the destination, and what it may use.
struct ExtractOptions
{
    // true: a member replaces a file of the same name (by a rename, never by writing through
    // it); false: a name already taken fails the extraction with EEXIST ("Extract Here").
    bool replaceExisting = true;
    // Bytes that the buffers of members being decoded side by side may hold at once. A bound
    // on memory, not on output: what an extraction may write is bounded by the destination's
    // free space, checked as the bytes are produced.
    qint64 memoryBudget = qint64(32) << 20;
    CancellationToken token;
    // Where the hidden folder an extraction builds in is noted, so that the next start removes
    // what a killed run left (the archive service sets its own; none: the files' journal,
    // PartialJournal::ofFiles(), which main settles at start).
    std::shared_ptr<PartialJournal> journal;
};

} // namespace Pelk
