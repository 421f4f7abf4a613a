#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace Pelk {

// Where and as whom the SFTP driver connects. The tools sign in with the agent, the SSH
// configuration or the identity file first; a password, when the connection has one, is
// offered after them through SFTPAskpass (never on a command line, in the environment or in a
// file).
//
// A host of the user's SSH configuration is reached by its alias (`sshAlias`): the tools are
// given the alias alone, as `ssh ALIAS` is, so that every option of its blocks applies (its
// route through ProxyJump or ProxyCommand, HostKeyAlias, its keys and known hosts, its
// ciphers); host, port, user and identity file then only describe it.
struct SFTPCredentials
{
    QString host;
    int port = 22;
    QString user;
    std::optional<QString> identityFile; // path of a private key; none: the tools' defaults
    std::optional<QString> password;     // none or empty: keys and agent alone
    std::optional<QString> sshAlias;     // a "Host" name of the user's SSH configuration

    SFTPCredentials() = default;
    SFTPCredentials(QString host, int port, QString user, std::optional<QString> identityFile = std::nullopt,
                    std::optional<QString> password = std::nullopt)
        : host(std::move(host))
        , port(port)
        , user(std::move(user))
        , identityFile(std::move(identityFile))
        , password(std::move(password))
    {
    }

    // user@host, without the port.
    QString hostSpec() const { return user + QLatin1Char('@') + host; }
    bool followsAlias() const { return sshAlias.has_value(); }
    // What ssh is given to reach the host: the alias, or user@host.
    QString destination() const { return sshAlias ? *sshAlias : hostSpec(); }
    // What names the account (its shared connection, its partials' records): "user@host:port",
    // or for an alias "alias " and the alias (no blank ever stands in a host or user name, so
    // the two kinds never meet).
    QString accountKey() const
    {
        if (sshAlias)
            return QStringLiteral("alias ") + *sshAlias;
        return hostSpec() + QLatin1Char(':') + QString::number(port);
    }

    friend bool operator==(const SFTPCredentials &, const SFTPCredentials &) = default;
};

// The password takes no part: equal credentials still hash alike.
inline size_t qHash(const SFTPCredentials &credentials, size_t seed = 0)
{
    return qHashMulti(seed, credentials.host, credentials.port, credentials.user, credentials.identityFile.has_value(),
                      credentials.identityFile.value_or(QString()), credentials.sshAlias.value_or(QString()));
}

} // namespace Pelk
