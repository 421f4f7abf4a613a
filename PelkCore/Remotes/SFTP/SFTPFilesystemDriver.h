#pragma once

#include "SFTPDriver.h"

#include "Remotes/RemoteAdapterDriver.h"

namespace Pelk {

// The location driver of one SFTP connection: lists through the SFTP adapter and makes
// folders, removes, renames, downloads and uploads through the SFTP driver. Its URLs are
// "pelk-sftp://<connection id>/<remote path>".
class SFTPFilesystemDriver : public RemoteKindDriver<SFTPDriver>
{
public:
    static const QString scheme;

    SFTPFilesystemDriver(QUuid connectionID, std::shared_ptr<SFTPDriver> driver);
};

} // namespace Pelk
