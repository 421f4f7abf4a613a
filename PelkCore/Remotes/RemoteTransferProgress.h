#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

#include <algorithm>
#include <optional>

namespace Pelk {

// How far one remote transfer has come, as a tool-driven driver reports it.
struct RemoteTransferProgress
{
    QString remotePath;
    qint64 bytesTransferred = 0;
    std::optional<qint64> totalBytes; // absent when it cannot be told

    // Done as a fraction, at most 1.0; absent without a positive total.
    std::optional<double> fractionCompleted() const
    {
        if (!totalBytes || *totalBytes <= 0)
            return std::nullopt;
        return std::min(1.0, double(bytesTransferred) / double(*totalBytes));
    }

    friend bool operator==(const RemoteTransferProgress &a, const RemoteTransferProgress &b)
    {
        return a.remotePath == b.remotePath && a.bytesTransferred == b.bytesTransferred && a.totalBytes == b.totalBytes;
    }
    friend bool operator!=(const RemoteTransferProgress &a, const RemoteTransferProgress &b) { return !(a == b); }
};

inline size_t qHash(const RemoteTransferProgress &progress, size_t seed = 0)
{
    return qHashMulti(seed, progress.remotePath, progress.bytesTransferred, progress.totalBytes.has_value(),
                      progress.totalBytes.value_or(0));
}

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::RemoteTransferProgress)
