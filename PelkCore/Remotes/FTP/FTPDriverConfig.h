#pragma once

#include "Remotes/RemoteProgressWindow.h"

#include <QHash>
#include <QString>

#include <optional>

namespace Pelk {

// The FTP driver's time limits, in seconds (finite, non-negative), and whom it trusts for TLS.
struct FTPDriverConfig
{
    double connectTimeout = 60;    // curl's limit for reaching and logging in to the server
    // A download or upload run takes as long as it moves; one that moves less than minimumRate
    // bytes a second over this long (the stall window) is ended (RemoteStallError).
    double stallTimeout = 60;
    qint64 minimumRate = RemoteProgressWindow::defaultMinimumRate;
    double metadataTimeout = 60;   // each listing, directory creation and removal attempt
    // The certificate authorities that vouch for an FTPS server, as a PEM file; none: the
    // system's store.
    std::optional<QString> caCertificateFile;

    static FTPDriverConfig defaultConfig() { return {}; }

    friend bool operator==(const FTPDriverConfig &a, const FTPDriverConfig &b)
    {
        return a.connectTimeout == b.connectTimeout && a.stallTimeout == b.stallTimeout && a.minimumRate == b.minimumRate
            && a.metadataTimeout == b.metadataTimeout && a.caCertificateFile == b.caCertificateFile;
    }
    friend bool operator!=(const FTPDriverConfig &a, const FTPDriverConfig &b) { return !(a == b); }
};

inline size_t qHash(const FTPDriverConfig &config, size_t seed = 0)
{
    return qHashMulti(seed, config.connectTimeout, config.stallTimeout, config.minimumRate, config.metadataTimeout,
                      config.caCertificateFile.value_or(QString()));
}

} // namespace Pelk
