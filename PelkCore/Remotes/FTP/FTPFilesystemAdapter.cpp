/*
 * Lists a remote folder through the FTP driver and converts its entries, reading an empty path as
 * "/".
 */
#include "FTPFilesystemAdapter.h"

namespace Pelk {

QCoro::Task<QList<RemoteListing>> FTPFilesystemAdapter::listRemote(QString at)
{
    // The coroutine's own share keeps the driver alive while the listing is awaited.
    const std::shared_ptr<FTPDriver> driver = m_driver;
    const QString path = at.isEmpty() ? QStringLiteral("/") : at;
    const QList<RemoteEntry> entries = co_await driver->list(path);
    co_return RemoteEntry::listings(entries);
}

} // namespace Pelk
