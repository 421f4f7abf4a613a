#pragma once

#include "RemoteProgressWindow.h"

#include "Platform/CancellationToken.h"

#include <QFuture>

#include <functional>
#include <optional>

namespace Pelk {

// A transfer that a tool runs (sftp's get and put, curl's download), watched from the I/O pool
// by the size of what it has written so far: a local partial, or a remote one looked at through
// the shared connection. Each new size is reported; a size past the limit stops the tool; so
// does a size that grew by less than the minimum rate over the stall interval
// (RemoteProgressWindow), since a transfer is ended for making no progress, never for how long
// it takes. The watch runs until `end` fires or it has stopped the tool.
struct RemoteTransferWatch
{
    // The size written so far (blocking; called on a worker of the I/O pool); none when it
    // cannot be told this time, which is no progress.
    std::function<std::optional<qint64>()> size;
    int lookEveryMs = 50;
    // For a look that costs a login of its own: the first waits one interval (no login for a
    // transfer that ends sooner), and one that cannot tell the size (a server that allows one
    // login at a time) is no sign of a stall; only sizes told and unchanged are.
    bool lookIsLogin = false;
    // Each new size, at most four times a second.
    std::function<void(qint64)> progress;
    // Past this many bytes `passed` is cancelled (which stops the tool) and the watch ends.
    std::optional<qint64> limit;
    CancellationSource passed;
    // Growth of less than `minimumRate` bytes a second over this long (0: never) cancels
    // `stalled` (which stops the tool) and ends the watch. It counts from the watch's start: a
    // transfer that never begins stalls too, and so does one that trickles. A look that tells
    // no size counts as no progress (but see lookIsLogin).
    int stallMs = 0;
    qint64 minimumRate = RemoteProgressWindow::defaultMinimumRate;
    CancellationSource stalled;
    CancellationToken end;

    // The watch of a local file's size (not through a link).
    static std::function<std::optional<qint64>()> sizeOfFile(const QString &path);

    QFuture<void> start() const;
};

} // namespace Pelk
