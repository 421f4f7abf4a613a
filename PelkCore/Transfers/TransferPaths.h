#pragma once

#include <QByteArray>
#include "Platform/CopiedItems.h"

#include <QString>

#include <optional>
#include <sys/stat.h>

namespace Pelk {

// Path facts the transfer engine decides on. Nothing here follows a link unless it says so.
namespace TransferPaths {

QByteArray encoded(const QString &path);

// lstat; none when nothing is there.
std::optional<struct stat> itemStat(const QString &path);
// stat through links; none when nothing (or a dangling link) is there.
std::optional<struct stat> targetStat(const QString &path);

// The name "name (n).ext" of the n-th free-name candidate for fileName.
QString numberedName(const QString &fileName, int n);
// path itself when free, else the first free numbered sibling up to limit; none when all are taken.
std::optional<QString> freeName(const QString &path, int limit);

// Device of path, or of its parent while nothing is at path; none when neither can be read.
std::optional<dev_t> deviceOf(const QString &path);

// The path with its parent folders' links resolved but its own last component kept: the
// identity of the item itself (a link stays a link). Works for paths that do not exist yet.
QString canonicalItemPath(const QString &path);

// Whether inner lies strictly below outer (both clean absolute paths).
bool isInside(const QString &inner, const QString &outer);

// Why a transfer from source to destination would touch its own source: the same item (a
// conflict like any other, whose only ways out are a free name or a skip), a destination
// inside a source folder, or a source inside the destination.
enum class Overlap { none, samePath, destinationInSource, sourceInDestination };
Overlap overlap(const QString &source, const QString &destination);

// Bytes and entries below an item: the bytes are the regular files' contents, which are all a
// copy moves (a link is made anew from its target text, other nodes are made anew, and a
// folder's own size differs between file systems); every entry counts as an item.
struct Extent
{
    qint64 bytes = 0;
    qint64 items = 0;
    bool operator==(const Extent &other) const { return bytes == other.bytes && items == other.items; }
};
// Throws FileSystemError when a part cannot be read.
Extent measure(const QString &path);

// Whether every item at or below `remains` has its counterpart at the same place in `copy`: of
// the same kind, a file of the same size. False when copy is missing; throws FileSystemError
// when a part cannot be read.
bool holds(const QString &copy, const QString &remains);

// The items at or below `remains` that `copy` holds whole at the same place, each with its
// identity as it was looked at: a folder that is a folder there, a file with the same bytes, a
// link with the same target text, another node of the same kind. For a move whose record of
// what its copy read is not there (a queue file of an older Pelk): only what this finds may
// go. Empty when copy is missing; throws FileSystemError when a part of remains can't be read.
CopiedItems sameItems(const QString &copy, const QString &remains);

// Makes the folder at path and its missing parents (names in FileNameCodec's form); errors
// are left for the copy into it to report.
void makeFolders(const QString &path);

} // namespace TransferPaths

} // namespace Pelk
