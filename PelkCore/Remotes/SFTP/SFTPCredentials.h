#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace Pelk {

// Where and as whom the SFTP driver connects. It never holds a password: the tools run in
// batch mode and authenticate with the agent, the SSH configuration or the identity file.
struct SFTPCredentials
{
    QString host;
    int port = 22;
    QString user;
    std::optional<QString> identityFile; // path of a private key; none: the tools' defaults

    SFTPCredentials() = default;
    SFTPCredentials(QString host, int port, QString user, std::optional<QString> identityFile = std::nullopt)
        : host(std::move(host)), port(port), user(std::move(user)), identityFile(std::move(identityFile))
    {
    }
    // A password given here is dropped: nothing of it is kept or passed on.
    SFTPCredentials(QString host, int port, QString user, std::optional<QString> identityFile,
                    const std::optional<QString> &password)
        : SFTPCredentials(std::move(host), port, std::move(user), std::move(identityFile))
    {
        Q_UNUSED(password);
    }

    // user@host, without the port.
    QString hostSpec() const { return user + QLatin1Char('@') + host; }

    friend bool operator==(const SFTPCredentials &, const SFTPCredentials &) = default;
};

inline size_t qHash(const SFTPCredentials &credentials, size_t seed = 0)
{
    return qHashMulti(seed, credentials.host, credentials.port, credentials.user, credentials.identityFile.has_value(),
                      credentials.identityFile.value_or(QString()));
}

} // namespace Pelk
