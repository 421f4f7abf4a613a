#pragma once

#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QString>

#include <optional>

namespace Pelk {

// One entry of a remote directory, as a driver lists it.
struct RemoteListing
{
    QString path; // the entry's full remote path
    QString name; // its display name
    qint64 size = 0;
    bool isDirectory = false;
    std::optional<QDateTime> modifiedDate;

    friend bool operator==(const RemoteListing &a, const RemoteListing &b)
    {
        return a.path == b.path && a.name == b.name && a.size == b.size && a.isDirectory == b.isDirectory
            && a.modifiedDate == b.modifiedDate;
    }
    friend bool operator!=(const RemoteListing &a, const RemoteListing &b) { return !(a == b); }
};

inline size_t qHash(const RemoteListing &listing, size_t seed = 0)
{
    // An absent date hashes apart from every present one.
    const qint64 when = listing.modifiedDate ? listing.modifiedDate->toMSecsSinceEpoch() : 0;
    return qHashMulti(seed, listing.path, listing.name, listing.size, listing.isDirectory,
                      listing.modifiedDate.has_value(), when);
}

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::RemoteListing)
