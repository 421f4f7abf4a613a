#pragma once

#include "SMBDriver.h"

#include "Remotes/RemoteFilesystemAdapter.h"

#include <memory>

namespace Pelk {

// Makes an SMB driver browsable: its first listing mounts the share (later ones find it
// mounted), then lists through SMBDriver::list and delivers each entry with a path that begins
// with "/". Mount and listing errors pass unchanged. Copies share the driver.
class SMBFilesystemAdapter : public RemoteFilesystemAdapter
{
public:
    explicit SMBFilesystemAdapter(std::shared_ptr<SMBDriver> driver) : m_driver(std::move(driver)) {}

    const std::shared_ptr<SMBDriver> &driver() const { return m_driver; }

    // "" lists the share's root, as "/" does.
    QCoro::Task<QList<RemoteListing>> listRemote(QString at) override;

private:
    std::shared_ptr<SMBDriver> m_driver;
};

} // namespace Pelk
