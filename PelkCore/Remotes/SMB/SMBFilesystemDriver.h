#pragma once

#include "SMBDriver.h"

#include "Remotes/RemoteAdapterDriver.h"

namespace Pelk {

// The location driver of one SMB connection: lists through the SMB adapter and makes folders,
// removes (a folder only when it is empty), downloads and uploads through the SMB driver; every
// operation mounts the share first when needed. Its URLs are
// "pelk-smb://<connection id>/<path inside the share>".
class SMBFilesystemDriver : public RemoteKindDriver<SMBDriver>
{
public:
    static const QString scheme;

    SMBFilesystemDriver(QUuid connectionID, std::shared_ptr<SMBDriver> driver);
};

} // namespace Pelk
