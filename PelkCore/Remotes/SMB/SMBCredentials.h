#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace Pelk {

// Where, as whom and with which password the SMB driver mounts one share. The password comes
// from the keychain; the driver keeps it only here and hands it to the mount tool on its
// standard input, never on a command line.
struct SMBCredentials
{
    QString host;  // name or address, with ":port" when not the default; used unencoded in the URL
    QString share;
    QString user;
    QString password;
    std::optional<QString> domain; // workgroup or domain; absent or empty: none

    SMBCredentials() = default;
    SMBCredentials(QString host, QString share, QString user, QString password, std::optional<QString> domain)
        : host(std::move(host)), share(std::move(share)), user(std::move(user)), password(std::move(password)),
          domain(std::move(domain))
    {
    }

    // The domain when it is present and not empty.
    std::optional<QString> effectiveDomain() const
    {
        return domain && !domain->isEmpty() ? domain : std::nullopt;
    }

    friend bool operator==(const SMBCredentials &, const SMBCredentials &) = default;
};

inline size_t qHash(const SMBCredentials &credentials, size_t seed = 0)
{
    return qHashMulti(seed, credentials.host, credentials.share, credentials.user, credentials.password,
                      credentials.domain.has_value(), credentials.domain.value_or(QString()));
}

// The SMB driver's time limits, in seconds, for one run of the mount tool and of the unmount
// tool. A tool past its limit is ended and reaped.
struct SMBDriverConfig
{
    double mountTimeout = 60;
    double unmountTimeout = 30;

    static SMBDriverConfig defaultConfig() { return {}; }

    friend bool operator==(const SMBDriverConfig &a, const SMBDriverConfig &b)
    {
        return a.mountTimeout == b.mountTimeout && a.unmountTimeout == b.unmountTimeout;
    }
    friend bool operator!=(const SMBDriverConfig &a, const SMBDriverConfig &b) { return !(a == b); }
};

inline size_t qHash(const SMBDriverConfig &config, size_t seed = 0)
{
    return qHashMulti(seed, config.mountTimeout, config.unmountTimeout);
}

} // namespace Pelk
