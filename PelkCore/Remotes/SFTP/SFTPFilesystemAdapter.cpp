/*
 * Lists a folder through the SFTP driver, with "." standing for an empty path.
 */
#include "SFTPFilesystemAdapter.h"

namespace Pelk {

QCoro::Task<QList<RemoteListing>> SFTPFilesystemAdapter::listRemote(QString at)
{
    // This copy keeps the driver alive while the coroutine is suspended, even if the adapter goes
    // away.
    const std::shared_ptr<SFTPDriver> driver = m_driver;
    const QString path = at.isEmpty() ? QStringLiteral(".") : at;
    const QList<RemoteEntry> entries = co_await driver->list(path);
    co_return RemoteEntry::listings(entries);
}

} // namespace Pelk
