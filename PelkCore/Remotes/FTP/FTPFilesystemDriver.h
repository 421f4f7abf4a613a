#pragma once

#include "FTPDriver.h"

#include "Remotes/RemoteAdapterDriver.h"

namespace Pelk {

// The location driver of one FTP connection: lists through the FTP adapter and makes folders,
// removes, downloads and uploads through the FTP driver. Its URLs are
// "pelk-ftp://<connection id>/<remote path>", the path relative to the login folder.
class FTPFilesystemDriver : public RemoteKindDriver<FTPDriver>
{
public:
    static const QString scheme;

    FTPFilesystemDriver(QUuid connectionID, std::shared_ptr<FTPDriver> driver);
};

} // namespace Pelk
