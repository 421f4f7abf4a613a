#pragma once

#include "SFTPDriver.h"

#include "Remotes/RemoteFilesystemAdapter.h"

#include <memory>

namespace Pelk {

// Makes an SFTP driver browsable: lists through SFTPDriver::list and delivers each entry with
// a path that begins with "/". Copies share the driver; ending its connection is the owner's
// business.
class SFTPFilesystemAdapter : public RemoteFilesystemAdapter
{
public:
    explicit SFTPFilesystemAdapter(std::shared_ptr<SFTPDriver> driver) : m_driver(std::move(driver)) {}

    const std::shared_ptr<SFTPDriver> &driver() const { return m_driver; }

    // "" lists the login directory ("."). The driver's errors pass unchanged.
    QCoro::Task<QList<RemoteListing>> listRemote(QString at) override;

private:
    std::shared_ptr<SFTPDriver> m_driver;
};

} // namespace Pelk
