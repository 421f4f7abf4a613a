#pragma once

#include "RemoteEntry.h"
#include "RemoteFilesystemAdapter.h"

#include <memory>

namespace Pelk {

// Makes a tool kind's driver browsable (SFTP, FTP, SMB): lists through Driver::list and
// delivers each entry with a path that begins with "/". A driver that mounts (SMB) mounts
// first; the first listing then mounts the share and later ones find it mounted. "" lists the
// driver's home (`Driver::homePath`: the login folder, or the share's root). A name the server
// lists twice is one row, its first (as WebDAV's listing keeps one row per path). The
// driver's errors pass unchanged; the token ends the driver's listing; copies share the
// driver, and ending its connection is the owner's business.
template<typename Driver>
class RemoteEntryAdapter : public RemoteFilesystemAdapter
{
public:
    explicit RemoteEntryAdapter(std::shared_ptr<Driver> driver) : m_driver(std::move(driver)) {}

    const std::shared_ptr<Driver> &driver() const { return m_driver; }

    QCoro::Task<QList<RemoteListing>> listRemote(QString at, CancellationToken token = {}) override
    {
        return listWith(m_driver, std::move(at), std::move(token));
    }

private:
    static QCoro::Task<QList<RemoteListing>> listWith(std::shared_ptr<Driver> driver, QString at, CancellationToken token)
    {
        if constexpr (requires(Driver &mounting) { mounting.mount(); })
            co_await driver->mount();
        const QString path = at.isEmpty() ? QString::fromLatin1(Driver::homePath) : at;
        QList<RemoteEntry> entries = co_await driver->list(path, std::move(token));
        RemoteEntry::dropRepeatedNames(entries, path);
        co_return RemoteEntry::listings(entries);
    }

    std::shared_ptr<Driver> m_driver;
};

} // namespace Pelk
