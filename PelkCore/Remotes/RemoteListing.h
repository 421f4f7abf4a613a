#pragma once

#include <QDateTime>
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
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::RemoteListing)
