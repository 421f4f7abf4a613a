#pragma once

#include "SearchQuery.h"

#include "Platform/AsyncStream.h"

namespace Pelk {

// What a search delivers: hits in batches, in the order the backend found them. A walk sends
// each batch as soon as it has a few hits or a moment has passed; an index sends its answer.
// The stream ends when the backend has no more to say; dropping it stops the backend.
using SearchStream = AsyncStream<QList<SearchResult>>;

} // namespace Pelk
