#pragma once

#include "Remotes/RemoteProgressWindow.h"

#include <QHash>

namespace Pelk {

// The SFTP driver's time limits, in seconds, whether it shares one ssh connection, and
// whether it asks the server's sftp subsystem directly (SFTPWire) for listings and for the
// look at a download's source; without that, the sftp tool's own listing (names it cannot
// print unambiguously left out, dates to the minute, so no download is continued).
struct SFTPDriverConfig
{
    double connectTimeout = 60;    // starting the shared connection
    // A download or upload run takes as long as it moves; one that moves less than minimumRate
    // bytes a second over this long (the stall window) is ended (RemoteStallError).
    double stallTimeout = 60;
    qint64 minimumRate = RemoteProgressWindow::defaultMinimumRate;
    double metadataTimeout = 60;   // each listing, mkdir, remove, rename and size query
    bool useControlMaster = true;
    bool useSubsystem = true;

    static SFTPDriverConfig defaultConfig() { return {}; }

    friend bool operator==(const SFTPDriverConfig &a, const SFTPDriverConfig &b)
    {
        return a.connectTimeout == b.connectTimeout && a.stallTimeout == b.stallTimeout && a.minimumRate == b.minimumRate
            && a.metadataTimeout == b.metadataTimeout && a.useControlMaster == b.useControlMaster
            && a.useSubsystem == b.useSubsystem;
    }
    friend bool operator!=(const SFTPDriverConfig &a, const SFTPDriverConfig &b) { return !(a == b); }
};

inline size_t qHash(const SFTPDriverConfig &config, size_t seed = 0)
{
    return qHashMulti(seed, config.connectTimeout, config.stallTimeout, config.minimumRate, config.metadataTimeout, config.useControlMaster,
                      config.useSubsystem);
}

} // namespace Pelk
