#pragma once

#include "PermissionsError.h"
#include "PosixPermissions.h"

#include <QUrl>

namespace Pelk {

// Reads and changes the nine permission bits of local items. Both calls block on the
// system calls: run them off the main thread.
class PermissionsService
{
public:
    PermissionsService() = default;

    // The item's permissions; a link reports its target's. Throws PermissionsError::statFailed.
    PosixPermissions read(const QUrl &url) const;

    // Gives the item (and with recursive, every item below a folder) exactly permissions.mode(),
    // clearing set-user-ID, set-group-ID and sticky bits. Contents are changed before their
    // folder, so a mode without owner read or search never locks the walk out of a folder it
    // still has to visit. Links below the top are passed over and never followed, even when one
    // is swapped in during the walk. Throws at the first item that fails: chmodFailed, or
    // listFailed for a folder that cannot be read; items already changed keep their new mode.
    void apply(const PosixPermissions &permissions, const QUrl &url, bool recursive) const;
};

} // namespace Pelk
