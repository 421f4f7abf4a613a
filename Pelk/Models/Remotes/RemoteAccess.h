#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace Pelk {

// What the sessions and connection tests of a store's connections reach beyond the store,
// handed to it by whoever makes it (the application's services give the process's HTTP
// session and the desktop keyring's KeyringLocks).
struct RemoteAccess
{
    // Whether the keyring holds a locked item that KeychainStore(service) keeps under account:
    // qtkeychain reads such an item as missing.
    using LockedItemCheck = std::function<QCoro::Task<bool>(QString service, QString account)>;

    // The HTTP session (main thread) the S3 and WebDAV drivers send through; null: each driver
    // makes its own.
    QNetworkAccessManager *http = nullptr;
    // None: an item the keychain reads as missing is taken as missing.
    LockedItemCheck lockedItemExists;
};

} // namespace Pelk
