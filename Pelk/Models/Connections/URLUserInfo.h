#pragma once

#include "Connection.h"

#include <QString>

#include <optional>

namespace Pelk {

// An address typed with a user and password in it ("http://bob:secret@host/dav/"). No address
// is stored with them (connections.json is a plain file): the password goes to the keyring
// with the connection's secret, the user into the connection's user field, and the stored
// address keeps neither. WebDAV takes them, as a browser or a WebDAV client takes an address
// written so; an S3 endpoint has no use for them (its keys are the credentials), so one that
// holds them is refused with a sentence rather than guessed at.
struct URLUserInfo
{
    QString address;                 // the address without its user info
    QString user;                    // decoded; empty when it names none
    std::optional<QString> password; // decoded; none when it holds none (or an empty one)

    bool isEmpty() const { return user.isEmpty() && !password; }

    // The typed address split; one that is no URL is kept whole, with no user info.
    static URLUserInfo of(const QString &typed);

    // The connection's addresses without user info, its user and `secret` taken from them where
    // the connection has none. Throws RemoteSessionError with a sentence when the address names
    // another user or password than the fields do, or for an S3 endpoint that holds any.
    static void moveOut(Connection &connection, std::optional<QString> &secret);
    // The same for a WebDAV address, user and password about to be tried (not stored).
    static void moveOut(QString &address, QString &user, QString &password);
    // Throws RemoteSessionError for an S3 endpoint with a user or password in it.
    static void refuseInEndpoint(const QString &endpoint);
};

} // namespace Pelk
