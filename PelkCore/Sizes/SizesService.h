#pragma once

#include "SizesTree.h"

#include "Platform/CancellationToken.h"
#include "Platform/SerialQueue.h"

#include <QFuture>

#include <functional>

namespace Pelk {

// Walks a folder tree and gives its size tree. A serialised service object: calculations on
// one instance run one after the other; each caller makes its own instance.
class SizesService
{
public:
    using ProgressCallback = std::function<void(const SizesProgress &)>;

    SizesService();

    // The size tree rooted at url (links at the root are followed, links below it are passed
    // over). progress, when given, is called on the service's thread once per file, in walk
    // order; it must be cheap. Fails with SizesError::rootNotFound, or CancelledError once
    // token fires (checked before each folder and each item; no partial tree is returned).
    QFuture<SizesTree> calculate(const QUrl &url, ProgressCallback progress = {}, CancellationToken token = {});

    // The walk itself, on the calling thread.
    static SizesTree calculateSync(const QUrl &url, const ProgressCallback &progress = {},
                                   const CancellationToken &token = {});

private:
    SerialQueue m_queue;
};

} // namespace Pelk
