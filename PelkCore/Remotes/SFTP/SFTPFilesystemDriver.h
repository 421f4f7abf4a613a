#pragma once

#include "SFTPDriver.h"

#include "Remotes/RemoteToolLocationDriver.h"

namespace Pelk {

// The location driver of one SFTP connection: lists through the SFTP adapter and makes
// folders, removes, renames, downloads and uploads through the SFTP driver.
using SFTPFilesystemDriver = RemoteToolLocationDriver<SFTPDriver>;

// What the location driver does to an SFTP connection's files.
std::shared_ptr<RemoteFiles> filesOf(std::shared_ptr<SFTPDriver> driver);

} // namespace Pelk
