#pragma once

#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteFiles.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>

namespace Pelk {

// The file calls on a mounted SMB share: ordinary local calls on the share's folder under the
// GVfs mount, each blocking the worker that makes it (the driver runs them on the I/O pool),
// their failures mapped to SMBError. Paths are local paths under the mount point.
class SMBMountFiles
{
public:
    // The members of `local` (the share's `folder`) as the mount shows them, one call per
    // member; the deadline is looked at between members, as a slow mount can take minutes for
    // a large folder (SMBError::timeout past it).
    static QList<RemoteEntry> readFolder(const QString &local, const QString &folder, const QDeadlineTimer &deadline);
    // Copies a file or folder read through the mount to `target`; it may not give more than
    // the share announces for it (RemoteDownloadError).
    static void download(const QString &source, const QString &target, const RemoteTransferOptions &options);
    // Copies a local file or folder to `target` under the mount, its missing parents made first.
    static void upload(const QString &source, const QString &target, const RemoteTransferOptions &options);
    // Makes the folder and its missing parents; an existing folder is no error.
    static void makeFolder(const QString &local);
    // Removes a file, or a folder with everything in it.
    static void remove(const QString &local);
    // Whether an item is at the path (a link is not followed).
    static bool exists(const QString &local);
    // Whether the folder holds anything, hidden items too.
    static bool hasMembers(const QString &local);
};

} // namespace Pelk
