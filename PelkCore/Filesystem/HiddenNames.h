#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace Pelk {

// The folder's ".hidden" file, which Linux file managers honour: one name a line, each naming
// an entry of that folder that is hidden like a dot file. The folder reader leaves those
// names out unless hidden items are shown, and Get Info's Hidden box adds or removes a line.
namespace HiddenNames {

inline constexpr char fileName[] = ".hidden";
// A larger file is not a list anyone wrote by hand: it is ignored, and never rewritten.
inline constexpr qint64 maximumFileSize = 1 << 20;

// The names listed by the .hidden file of the folder open at dirFd: empty when there is none,
// or when it is not a regular file or larger than maximumFileSize. Never blocks: a FIFO in its
// place is never opened.
QSet<QByteArray> read(int dirFd);

// Whether the item at path is listed in its folder's .hidden file.
bool isListed(const QString &itemPath);

// Adds the item's name as a line of its folder's .hidden file, or removes every line that is
// exactly that name; every other byte of the file is kept. The file is written whole to a
// temporary sibling and renamed into place, and only when it changes. Throws FileSystemError
// (EINVAL for a name with a line feed, or a .hidden that is not a regular file or too large).
void setListed(const QString &itemPath, bool listed);

// After an item moved from one path to another (a rename, or a move to another folder): the
// line that hid it goes with it, so it stays hidden under its new name and the old name hides
// nothing that is made there later. The new name is listed exactly when the old one was (a
// stale line for the new name goes). Within one folder this is one rewrite of its .hidden;
// across folders the new folder's list is written before the old one's line goes. Nothing is
// written when neither name is listed. Throws FileSystemError as setListed does.
void carry(const QString &fromPath, const QString &toPath);
// carry for a move that has already happened: the move stands whatever becomes of the line,
// so a failure here is logged ("pelk.fs"), not thrown.
void followMove(const QString &fromPath, const QString &toPath) noexcept;

} // namespace HiddenNames

} // namespace Pelk
