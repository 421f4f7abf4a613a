#pragma once

namespace Pelk {

class ConnectionStore;
class TrashLog;

// The application's stores a window's model acts on, handed to it by whoever makes it (the
// shell gives the application's own, AppServices::windowStores()): the log Move to Trash
// records in, and the store whose keychain openRemote reads unless it is given another.
struct WindowStores
{
    TrashLog &trashLog;
    ConnectionStore &connections;
};

} // namespace Pelk
