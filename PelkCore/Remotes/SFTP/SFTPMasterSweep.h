#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// Who started each shared ssh connection (control master), and the end of those whose owner is
// gone. A master outlives the ssh that started it (ControlPersist), so a Pelk that was killed
// would leave it, and the server's session behind it, running for an hour. Each process keeps
// its sockets in a folder of its own named after it, its id and its start time (field 22 of
// /proc/PID/stat, so that a later process given the same id is never taken for it):
// "ssh-<pid>-<start>" in $XDG_RUNTIME_DIR/pelk, or "/tmp/pelk-ssh-<pid>-<start>-XXXXXX". Only
// such folders, the user's own, are ever touched; a live process's masters never.
namespace SFTPMasterSweep {

// "<pid>-<start>" of this process, as the folders' names carry it (short: a socket's path is
// made under it).
QString ownerTag();
// Writes this process's whole owner tag (ProcessOwner, with the boot) into a folder it made,
// so that a folder a former boot left in /tmp is never taken for a running process's.
void markOwner(const QString &folder);
// The start time of a running process, in clock ticks after boot; none when it is gone.
std::optional<quint64> startTime(qint64 pid);
// Whether the owner a folder name carries ("...<pid>-<start>...") still runs.
bool ownerRuns(qint64 pid, quint64 start);
// Whether the owner of a folder runs: the one its owner file names, else the one its name does.
bool folderOwnerRuns(const QString &folder, qint64 pid, quint64 start);

// Ends the masters of every owner folder in `base` (the runtime folder's "pelk", or "/tmp")
// whose owner is gone: "ssh -O exit" on each socket, waiting until its master has ended
// (within `timeoutMs` each), then removes the sockets, whatever else the run left there (its
// password pipes) and the folder. How many folders went. Blocking.
int endLeftMasters(const QString &sshPath, const QString &base, int timeoutMs = 10000);
// The same for one folder, whoever owns it (this process's own at its end). How many masters
// answered. Blocking.
int endMastersIn(const QString &sshPath, const QString &folder, int timeoutMs = 10000);
// This process's folder, when it made one; then endMastersIn() on it.
int endOwnMasters(const QString &sshPath, int timeoutMs = 10000);

// endLeftMasters() of both places, on the I/O pool: what runs at start.
void sweepAtStart(const QString &sshPath = QStringLiteral("/usr/bin/ssh"));

} // namespace SFTPMasterSweep

} // namespace Pelk
