#pragma once

#include "FTPDriver.h"

#include "Remotes/RemoteToolLocationDriver.h"

namespace Pelk {

// The location driver of one FTP connection: lists through the FTP adapter and makes folders,
// removes, downloads and uploads through the FTP driver; paths are relative to the login folder.
using FTPFilesystemDriver = RemoteToolLocationDriver<FTPDriver>;

// What the location driver does to an FTP connection's files.
std::shared_ptr<RemoteFiles> filesOf(std::shared_ptr<FTPDriver> driver);

} // namespace Pelk
