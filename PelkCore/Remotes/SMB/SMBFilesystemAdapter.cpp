/*
 * Lists a remote folder: mounts the share, reads the entries with an empty path meaning the root,
 * and converts them.
 */
#include "SMBFilesystemAdapter.h"

namespace Pelk {

QCoro::Task<QList<RemoteListing>> SMBFilesystemAdapter::listRemote(QString at)
{
    const std::shared_ptr<SMBDriver> driver = m_driver;
    co_await driver->mount();
    const QString path = at.isEmpty() ? QStringLiteral("/") : at;
    const QList<RemoteEntry> entries = co_await driver->list(path);
    co_return RemoteEntry::listings(entries);
}

} // namespace Pelk
