#pragma once

#include "CancellationToken.h"
#include "CopiedItems.h"
#include "FileSystemError.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <limits>
#include <optional>

namespace Pelk {

// File operations that never replace anything silently. Every function throws
// FileSystemError on failure (EEXIST when the destination is taken) and CancelledError when
// its token fires; partial output never stays under a final name, and every hidden name made
// for it is noted in PartialJournal::ofFiles() before it is made (the next start removes what
// a killed process left). Errors name the item the
// user asked about (the source of a move or copy, or the item inside it that failed), never a
// temporary name; a missing destination folder is reported as that folder (List, ENOENT).
namespace FileOps {

// Progress of a copy: bytes written since the last call. Returning false cancels the copy.
using CopyProgress = std::function<bool(qint64 bytesWritten)>;

// The guard of every local file service: throws NotLocalFileError unless url is a file: URL.
void requireLocalFile(const QUrl &url);
// requireLocalFile, then the URL's local path.
QString localPath(const QUrl &url);
// Whether a folder stands at path (a link to one counts), looked up by the path's bytes.
// Reads the disk.
bool isFolder(const QString &path);

// Renames src to dst only if dst does not exist: renameat2(RENAME_NOREPLACE), else link and
// unlink (files), else fails. Never crosses devices (EXDEV is thrown).
void renameNoReplace(const QString &src, const QString &dst);

// Moves src (file, folder or link) to dst without replacing: a rename where possible; across
// devices a complete copy to a temporary sibling of dst, renamed into place, then removal of
// what the copy read (removeCopiedSource). Items that changed after they were copied, whose
// copies lack their tags or that could not be removed stay where they were, and
// SourceKeptError names them once the rest is moved. progress reports the bytes copied when
// the move has to copy.
void moveNoReplace(const QString &src, const QString &dst, const CancellationToken &token = {},
                   const CopyProgress &progress = {});

// Copies src (file, folder tree, or a link as a link) to dst, which must not exist. Files are
// created with O_EXCL and keep mode (without set-id bits) and times to the nanosecond; links
// are copied as links and never followed; pipes, sockets and devices are refused (EOPNOTSUPP)
// rather than opened. The whole copy is built under a temporary sibling name, renamed into
// place (no-replace) when complete and removed on failure. A folder copied into itself is
// refused (EINVAL). A source that changed while it was copied fails with SourceChangedError
// (a move across volumes too, its source then left as it is).
void copyNoReplace(const QString &src, const QString &dst, const CancellationToken &token = {},
                   const CopyProgress &progress = {});

// A fresh hidden name for output being built: "<prefix><UUID>". Code that makes an item under
// such a name itself notes it in a PartialJournal first (ofFiles() unless its service keeps
// one), so that no item is left hidden for good by a killed process.
QString temporaryName(const QString &prefix = QStringLiteral(".pelk-partial-"));
// temporaryName() next to finalPath.
QString temporarySiblingPath(const QString &finalPath, const QString &prefix = QStringLiteral(".pelk-partial-"));

// Writes all of data to fd, going on after interrupted or short writes. Throws
// FileSystemError (Write) naming path.
void writeAll(int fd, QByteArrayView data, const QString &path);

// Reads the whole regular file at path (through a link). Whatever else stands there is
// refused without ever blocking: a FIFO, socket or device (which could hang the open or never
// end) or a folder fails with EINVAL, as does a file larger than maxBytes. Throws
// FileSystemError (Read); ENOENT when nothing is there.
QByteArray readRegularFile(const QString &path, qint64 maxBytes = std::numeric_limits<qint64>::max());

// Opens the regular file at path (through a link) for reading under readRegularFile's rule:
// anything else standing there is refused with EINVAL, found out by its type before it is
// opened and checked again on the open descriptor, so a device is never opened and a FIFO
// that appears in between never blocks. Throws FileSystemError (Read).
UniqueFd openRegularFile(const QString &path);

// At most maxBytes from the start of the regular file at path (a file of any size: only
// that much is read), under readRegularFile's rule. The token is checked between reads of
// 1 MiB. Throws FileSystemError (Read) or CancelledError.
QByteArray readHead(const QString &path, qint64 maxBytes, const CancellationToken &token = {});

// Writes data to a temporary sibling, syncs it and renames it over path. For the
// application's own files, whose replacement is the intent. The file keeps the mode of the one
// it replaces (a new one: 0666 less the umask), unless `mode` is given: then it has that mode
// from the moment it is made, whatever the old one had.
void writeFileAtomically(const QString &path, const QByteArray &data, std::optional<unsigned> mode = std::nullopt);
// Writes data to a new file at path (mode 0666 less the umask), never replacing what stands
// there: built under a temporary sibling and renamed into place (no-replace). Throws
// FileSystemError naming path (Create; EEXIST when the name is taken).
void writeNewFile(const QString &path, const QByteArray &data);

// Names in the folder open at dirFd, without "." and "..", read from its start through a
// duplicate descriptor (dirFd stays open). Throws FileSystemError (List) naming displayPath.
QList<QByteArray> folderNames(int dirFd, const QString &displayPath);

// Removes the source of a move across volumes, item by item: only an item that is still the
// very one the copy read (ItemIdentity, compared with lstat just before it goes, and for a racy
// file its bytes with its copy's, at the same place below copy), whose copy took its tags, and
// a folder only once everything in it went. What stays is returned, in the order met, as paths
// below path ("" for path itself, FileNameCodec's form) with the reason: changed, saved anew or
// added since the copy read it; its copy lacking its tags; its removal failing (the removal goes
// on past it). A folder that stays only for what it holds is not listed. Links are never
// followed. Missing is not an error.
QList<KeptItem> removeCopiedSource(const QString &path, const CopiedItems &copied, const QString &copy);

// Removes a file, link or whole tree without following links. Missing is not an error.
void removeTree(const QString &path, const CancellationToken &token = {});
// The same for what the application made or set aside itself (partial output, an item that
// was replaced): a read-only folder inside it is made writable by its owner on the way, as
// the copy of a read-only folder is one, so that clean-up never fails for good.
void removeOwnTree(const QString &path, const CancellationToken &token = {});

} // namespace FileOps

} // namespace Pelk
