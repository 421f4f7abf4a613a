#pragma once

#include "Platform/MountTable.h"

#include <QString>
#include <QStringList>

namespace Pelk {

// Which folders a locate database holds: those below its roots that its updatedb left in,
// as its configuration says (PRUNEPATHS, PRUNEFS, PRUNENAMES, PRUNE_BIND_MOUNTS).
struct LocateCoverage
{
    QStringList roots{QStringLiteral("/")};
    QStringList prunePaths;
    QStringList pruneFileSystems; // compared without regard to case, as updatedb does
    QStringList pruneNames;       // folder names left out wherever they are
    bool pruneBindMounts = false;

    // The system database's coverage from updatedb's configuration; a missing or unreadable
    // file leaves nothing out.
    static LocateCoverage fromConfig(const QString &path = QStringLiteral("/etc/updatedb.conf"));
    static LocateCoverage parseConfig(const QByteArray &text);

    // True when the folder at path (absolute, clean) and everything the database holds below
    // it were indexed: it lies below a root and neither it nor a folder above it was left out.
    bool covers(const QString &path, const MountTable &mounts) const;
};

} // namespace Pelk
