#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace Pelk {

// The server and login of one FTP connection. Nothing is checked here; the driver refuses a
// host or user it cannot use safely (RemoteAccount).
struct FTPCredentials
{
    QString host;
    qint64 port = 21;
    QString user;
    QString password; // may be empty; never on a command line, in a URL or in an error text
    bool useTLS = false;

    // The connection's kind: "ftps" for explicit TLS, "ftp" otherwise. The URL curl is given
    // is ftp:// either way, TLS being demanded by an option (see FTPDriver).
    QString scheme() const { return useTLS ? QStringLiteral("ftps") : QStringLiteral("ftp"); }

    friend bool operator==(const FTPCredentials &, const FTPCredentials &) = default;
};

inline size_t qHash(const FTPCredentials &credentials, size_t seed = 0)
{
    return qHashMulti(seed, credentials.host, credentials.port, credentials.user, credentials.password,
                      credentials.useTLS);
}

} // namespace Pelk
