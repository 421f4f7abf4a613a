#pragma once

#include "Remotes/RemoteAdapterDriver.h"

#include <memory>

namespace Pelk {

class WebDAVDriver;

// The location driver of one WebDAV connection: lists through the WebDAV adapter and makes
// folders, removes (a folder only when it is empty), renames, downloads and uploads through the
// WebDAV client; the server is asked not to replace anything (Overwrite: F, If-None-Match: *).
// Its URLs are "pelk-webdav://<connection id>/<path under the base URL>".
class WebDAVFilesystemDriver : public RemoteKindDriver<WebDAVDriver>
{
public:
    static const QString scheme;

    WebDAVFilesystemDriver(QUuid connectionID, std::shared_ptr<WebDAVDriver> driver);

    const std::shared_ptr<WebDAVDriver> &client() const { return driver(); }
};

} // namespace Pelk
