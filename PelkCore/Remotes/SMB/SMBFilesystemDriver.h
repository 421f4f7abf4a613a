#pragma once

#include "SMBDriver.h"

#include "Remotes/RemoteToolLocationDriver.h"

namespace Pelk {

// The location driver of one SMB connection: lists through the SMB adapter and makes folders,
// removes (a folder only when it is empty), downloads and uploads through the SMB driver; every
// operation mounts the share first when needed. Paths are inside the share.
using SMBFilesystemDriver = RemoteToolLocationDriver<SMBDriver>;

// What the location driver does to an SMB connection's files.
std::shared_ptr<RemoteFiles> filesOf(std::shared_ptr<SMBDriver> driver);

} // namespace Pelk
