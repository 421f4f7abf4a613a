#pragma once

#include "Platform/PelkError.h"

namespace Pelk {

// A folder that names more entries than a listing may hold (over all its pages), the same for
// every remote kind: its listing stops reading there and fails with this sentence instead of
// filling the memory or showing a folder cut short as whole.
class RemoteListingLimitError : public PelkError
{
public:
    // The most entries a listing gathers.
    static constexpr qsizetype entryLimit = 250000;

    RemoteListingLimitError();
};

} // namespace Pelk
