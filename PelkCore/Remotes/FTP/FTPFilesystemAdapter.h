#pragma once

#include "FTPDriver.h"

#include "Remotes/RemoteFilesystemAdapter.h"

#include <memory>

namespace Pelk {

// Makes an FTP driver browsable: lists through FTPDriver::list and delivers each entry with a
// path that begins with "/". Copies share the driver.
class FTPFilesystemAdapter : public RemoteFilesystemAdapter
{
public:
    explicit FTPFilesystemAdapter(std::shared_ptr<FTPDriver> driver) : m_driver(std::move(driver)) {}

    const std::shared_ptr<FTPDriver> &driver() const { return m_driver; }

    // "" lists the login folder ("/"). The driver's errors pass unchanged.
    QCoro::Task<QList<RemoteListing>> listRemote(QString at) override;

private:
    std::shared_ptr<FTPDriver> m_driver;
};

} // namespace Pelk
