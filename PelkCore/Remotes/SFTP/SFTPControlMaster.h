#pragma once

#include "SFTPCredentials.h"
#include "SFTPError.h"

#include "Platform/CancellationToken.h"
#include "Remotes/RemoteToolRunner.h"

#include <QFuture>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

namespace Pelk {

// The shared ssh connection (an OpenSSH control master) that the SFTP driver's sftp runs
// reuse: where its socket lives, how it is started, checked and ended.
namespace SFTPControlMaster {

// The private folder (mode 0700, owned by this user) that holds this process's sockets, named
// after the process (SFTPMasterSweep): "ssh-<pid>-<start>" in $XDG_RUNTIME_DIR/pelk, or, when
// that is unset, unusable or too long for a socket path, "/tmp/pelk-ssh-<pid>-<start>-XXXXXX"
// made with mkdtemp. Made on first use, removed at exit when empty. Empty when neither can be
// had.
QString socketFolder();
// That folder when this process has made it, without making it.
QString madeSocketFolder();

// "pelk-ssh-" and the 64-bit FNV-1a hash of "user@host:port" in lower-case hexadecimal
// without leading zeros: the same account on the same server always gets the same name.
QString socketName(const QString &host, int port, const QString &user);
// The same of the credentials' account key (SFTPCredentials::accountKey): a host reached by
// its alias has a master of its own, never one of a connection made to its address.
QString socketName(const SFTPCredentials &credentials);

// socketFolder() + "/" + socketName(); empty when there is no private folder.
QString socketPath(const QString &host, int port, const QString &user);
QString socketPath(const SFTPCredentials &credentials);

// ssh's arguments that start the master in the background once it has logged in; `askpass`:
// it may ask for the password (SFTPAskpass) instead of running in batch mode. `connection`:
// the options that bound reaching the server (connectTimeoutArguments).
QStringList startArguments(const SFTPCredentials &credentials, const QString &socket, bool askpass = false,
                           const QStringList &connection = {});
// ssh's ConnectTimeout for an interval of `seconds` (whole seconds, at least one; none when it
// is no finite interval): it bounds the connection, the server's first words (a server that
// takes the connection and never speaks) and the key exchange.
QStringList connectTimeoutArguments(double seconds);
// Starts the master, or adopts one that already answers on the socket (another driver of the
// same account), with ssh at `sshPath`; blocks (call it on the I/O pool). None when no master
// could be had for a reason of ours (a socket that cannot be made): the operations then
// connect on their own, and the next one tries again. A failure that is the server's
// (SFTPError::isTheServers: refused, silent within the connection interval `timeout`, whose
// first words ssh's ConnectTimeout bounds too, a login refused) is thrown, and with it fail the
// operations that waited for it: connecting on their own would only meet the same server, as
// long again. `classify` makes a failed run's error; `stop` ends a start nobody waits for.
using Classifier = std::function<SFTPError(const RemoteProcessResult &, const QString &)>;
std::optional<QString> start(const QString &sshPath, const SFTPCredentials &credentials, double timeout,
                             const QString &askpassAccount, const CancellationToken &stop, const Classifier &classify);
// ssh's arguments that ask whether a master answers on the socket.
QStringList checkArguments(const QString &socket, const QString &hostSpec);
// ssh's arguments that tell the master to exit.
QStringList exitArguments(const QString &socket, const QString &hostSpec);

// Drivers of one account share its master: each notes its use before it starts or adopts the
// master, and only the last one to let go ends it (a driver released must not cut off another).
void retain(const QString &socket);
// Whether this was the last use of the socket in the process.
bool release(const QString &socket);
// Whether a driver of the process still uses the socket.
bool inUse(const QString &socket);
// Held by a start of the master of `socket` from its check to its end, so that the drivers of a
// process start one master for an account, one after another: a second start that ran while
// the first master still signed in would find no master, remove the socket the first was
// about to bind or start a second ssh, which cannot bind it and stays, a plain connection
// nothing ends. The next start then finds the master and adopts it.
class StartGuard
{
public:
    explicit StartGuard(const QString &socket);
    ~StartGuard();
    StartGuard(const StartGuard &) = delete;
    StartGuard &operator=(const StartGuard &) = delete;

private:
    std::shared_ptr<QMutex> m_mutex;
};

// The master's end under way after the last use, noted so that a driver that starts or adopts
// the master of the same socket first waits for it (else it would adopt a master about to go).
void noteTearDown(const QString &socket, QFuture<void> teardown);
std::optional<QFuture<void>> tearDownUnderWay(const QString &socket);

// Tells the master behind `socket` to exit and waits until it has ended (all within
// `timeoutMs`; a tool still running then is ended), then removes the socket file. Every
// failure is ignored. A start of the master under way is waited for first (its StartGuard):
// an exit asked while the master still signs in would find none, and the master would then
// outlive its last user for its whole ControlPersist (the start also ends a master nobody uses
// any more by itself: endIfUnused). Blocks the calling thread: never call it on the main thread.
void tearDown(const QString &sshPath, const QString &socket, const QString &hostSpec, int timeoutMs = 10000);
// For a start that holds the socket's StartGuard, once its master answers: when every driver of
// the socket has let go meanwhile (a session ended while it signed in), the master is ended
// as tearDown() ends it. Whether it was.
bool endIfUnused(const QString &sshPath, const QString &socket, const QString &hostSpec, int timeoutMs = 10000);
// The same for a master nothing else is known of (one an earlier run left): ssh reads no
// configuration for it ("-F none"), since the master answers on its socket whatever host is
// named. Whether a master answered.
bool endMaster(const QString &sshPath, const QString &socket, int timeoutMs = 10000);

} // namespace SFTPControlMaster

} // namespace Pelk
