#pragma once

// Pieces shared by the FileOps sources; not for use outside them.

#include "CancellationToken.h"
#include "FileOps.h"
#include "FileSystemError.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Pelk::FileOpsPrivate {

using Pelk::UniqueFd;

QByteArray encoded(const QString &path);
QString parentPath(const QString &path);
QString baseName(const QString &path);

// renameat2(RENAME_NOREPLACE), else link and unlink for anything but a folder. 0 or an errno.
int renameNoReplaceRaw(const QByteArray &src, const QByteArray &dst);

// True when dst would lie inside the folder src (or be src itself).
bool isInsideFolder(const QString &src, const QString &dst);

// Throws the error of a failed move or copy of src to dst. A missing destination folder is
// named as such; the rest name the item that could not be moved.
[[noreturn]] void throwTransferError(int code, const QString &src, const QString &dst, FileSystemError::Operation operation);

// Removes name in the folder dirFd without following links; missing is not an error. With
// ownOutput (what the application made or set aside itself), a folder inside that refuses to
// be read or emptied, being read-only, first gets its owner's read, write and search rights.
void removeTreeAt(int dirFd, const QByteArray &name, const QString &displayPath, const CancellationToken &token,
                  bool ownOutput = false);

// A copy made for copyNoReplace, or the first half of a move across volumes, which is
// reported as a move and made durable before the source goes; copied, when given, gets the
// identity of every item read.
enum class CopyPurpose { Copy, Move };
void copyItem(const QString &src, const QString &dst, const CancellationToken &token,
              const FileOps::CopyProgress &progress, CopyPurpose purpose, CopiedItems *copied = nullptr);

} // namespace Pelk::FileOpsPrivate
