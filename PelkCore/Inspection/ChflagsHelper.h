#pragma once

#include <QString>
#include <QtGlobal>

namespace Pelk {

// Sets or clears the file flags Get Info offers, in the other platform's bits:
// - lockedFlag (its "user immutable"): the inode's immutable flag (FS_IMMUTABLE_FL, what chattr +i
//   sets), changed with the FS_IOC_SETFLAGS ioctl. Only regular files and folders are opened for
//   it (anything else gets EOPNOTSUPP, never an open that could do something by itself), and
//   the kernel allows it only with CAP_LINUX_IMMUTABLE: an ordinary user gets EPERM.
// - hiddenFlag (its "hidden"): the item's line in its folder's .hidden file (HiddenNames).
namespace ChflagsHelper {

inline constexpr qint32 lockedFlag = 0x2;
inline constexpr qint32 hiddenFlag = 0x8000;

// Sets (set) or clears every flag of mask on the item at path (links followed); other flags stay
// as they were. 0 on success, else the errno of the call that failed. Blocks: run it off the
// main thread.
int applyFlag(qint32 mask, bool set, const QString &path);

} // namespace ChflagsHelper

} // namespace Pelk
