#pragma once

#include "RemoteListing.h"

#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace Pelk {

// What every remote connection kind offers to browsing: the entries of one remote directory.
// Drivers are coroutines that talk to processes and sockets from the thread that awaits them
// (normally the main thread), so the listing is a QCoro::Task: awaited, never blocked on.
class RemoteFilesystemAdapter
{
public:
    virtual ~RemoteFilesystemAdapter() = default;

    // The entries of the directory at the remote path, in the driver's own order. Throws the
    // driver's error, which callers pass on unchanged; `token` ends the listing (CancelledError)
    // and whatever it runs or asks of the server: one nobody waits for any more (its tab
    // closed, another folder shown) holds no connection.
    virtual QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken token = {}) = 0;
};

} // namespace Pelk
