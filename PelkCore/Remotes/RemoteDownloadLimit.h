#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// How much a download may write, the same for every remote kind: a file whose size the server
// announced (a listing, a STAT, a HEAD, a PROPFIND) that size and a margin for a file that grew
// a little in between; a file of no announced size what the destination's file system has
// room for. Past it the download fails with RemoteDownloadError; no server can fill the disk.
namespace RemoteDownloadLimit {

// The most a file announced at `size` bytes may write: its size and 1 MiB or an eighth more,
// whichever is larger.
qint64 forAnnounced(qint64 size);
// The most a file of no announced size may write into the file system of `folder` (or of the
// open descriptor `fd`): what it has free for us now, less a tenth of that (at most 1 GiB) left
// for everything else. Reads the disk: on the I/O pool.
qint64 roomIn(const QString &folder);
qint64 roomOf(int fd);
// The limit of a download announced at `size`, or into `folder` when none was announced.
qint64 of(std::optional<qint64> size, const QString &folder);
// The error of a download that passed the limit of(size, ...): `limit` is that limit.
[[noreturn]] void fail(std::optional<qint64> size, qint64 limit);

// The size of the local file (not through a link); none when it is missing.
std::optional<qint64> sizeOf(const QString &file);

} // namespace RemoteDownloadLimit

} // namespace Pelk
