#pragma once

#include "Models/Connections/Connection.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// Where an item of a remote connection lives, as other programs name it: "sftp://ada@host:2222
// /home/ada/notes.txt" (a host of the SSH configuration by its alias, "sftp://alias/..."),
// "ftp://ada@host/pub/a.txt", "s3://bucket/key", the WebDAV server's own
// address of the item, "smb://ada@host/share/dir/a.txt". Pelk's location URLs
// ("pelk-sftp://<connection id>/...") mean nothing outside Pelk, so this is what Pelk hands to
// the desktop (the clipboard). No secret is ever part of it. None for a kind that has no
// address of its own (the cloud drives) or a connection that lacks its host.
namespace RemoteAddress {
std::optional<QUrl> of(const Connection &connection, const QString &remotePath);
} // namespace RemoteAddress

} // namespace Pelk
