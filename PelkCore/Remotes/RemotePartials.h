#pragma once

#include <QDateTime>
#include <QString>

namespace Pelk {

// The local partials of remote downloads (FTP, S3, SFTP, WebDAV: a hidden ".pelk-partial-<UUID>"
// beside the target), noted on disk before each is made, so that one left by a Pelk that was
// killed half-way is found and removed by a later start. A note names the partial and, for a
// download that may be continued (SFTP), the record that says whose partial it is: such a
// partial stays while its record does and is less than a day old; every other one goes. The
// notes live in $XDG_DATA_HOME/Pelk/remote-partials (0700), one small file per partial.
namespace RemotePartials {

// How long a partial that could be continued is kept.
constexpr qint64 keptSeconds = 24 * 60 * 60;

// The notes' folder; empty while there is no data folder.
QString folder();
// Notes `partial` (a local path, FileNameCodec's form) before it is made; `record`: the file
// that must still exist for it to be continued (empty: it never is). A note that cannot be
// written is no failure: the download goes on.
void note(const QString &partial, const QString &record = {});
// The partial became the download, or is gone: its note goes.
void forget(const QString &partial);

// Removes what runs before `started` left: every noted partial (a regular file of this
// user's, by the hidden name) that no record lets be continued (none, gone, naming another
// partial, or older than a day), with its note and its record; notes of partials that are
// gone. Records of continued downloads (`records`, the SFTP driver's folder) older than a day
// go as well, with their partials. Notes from `started` on are this run's and stay. How many
// partials went. Blocking: runs on the I/O pool at start.
int sweep(const QString &notes, const QString &records, const QDateTime &started);
// sweep() of this user's folders, once per process (later calls do nothing).
int sweepOnce(const QDateTime &started);
// sweepOnce() from now, on the I/O pool: what the application does as it starts.
void sweepAtStart();

} // namespace RemotePartials

} // namespace Pelk
