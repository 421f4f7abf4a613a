/*
 * Runs a real smbd on a loopback port next to a private D-Bus session, so that tests can mount its
 * shares through GVfs. start() checks the tools, makes a system user, brings smbd up and then the
 * session; each step returns text that says why it failed, or an empty string. Configuration,
 * shares, logs and the gio wrapper sit in one temporary tree, and the methods find them again by
 * fixed relative paths. stop() ends the bus first, then the server, then the user. The destructor
 * calls it, so a start that failed halfway is cleaned up too.
 */
#include "SambaServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PelkTest {

namespace {

const QString kSmbd = QStringLiteral("/usr/sbin/smbd");
const QString kSmbpasswd = QStringLiteral("/usr/bin/smbpasswd");
const QString kGio = QStringLiteral("/usr/bin/gio");
const QString kBus = QStringLiteral("/usr/bin/dbus-daemon");
const QString kGvfsSmb = QStringLiteral("/usr/libexec/gvfsd-smb");
const QString kGvfsFuse = QStringLiteral("/usr/libexec/gvfsd-fuse");

// Port 0 lets the system pick a free port. The probe closes on return, so the number is only a
// hint by the time smbd binds it.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Counts from 1 within the process: the second server of process 4321 gets the user pelksmb4321x2.
int nextUser()
{
    static int count = 0;
    return ++count;
}

// Samba users this fixture made in a test process that is gone (one killed before its
// destructor ran): their names carry the process id.
void removeStaleUsers()
{
    QFile passwd(QStringLiteral("/etc/passwd"));
    if (::geteuid() != 0 || !passwd.open(QIODevice::ReadOnly))
        return;
    // Capture 1 is the process id: a line starting with "pelksmb4321x2:" gives 4321. The colon
    // makes the pattern cover the whole name field.
    static const QRegularExpression ours(QStringLiteral("^pelksmb(\\d+)x\\d+:"));
    for (const QByteArray &line : passwd.readAll().split('\n')) {
        const QRegularExpressionMatch match = ours.match(QString::fromUtf8(line));
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means that
        // it is gone, so the users of runs still going on are kept.
        if (match.hasMatch() && ::kill(pid_t(match.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            runAccountTool(QStringLiteral("/usr/sbin/userdel"), {QString::fromUtf8(line.left(line.indexOf(':')))});
    }
}

// A file that cannot be opened reads as empty, so callers that quote a log or search the mount
// table need no error path of their own.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Options of a child that ends with the test process, should the test crash.
SpawnedProcess::Options child()
{
    SpawnedProcess::Options options;
    options.parentDeathSignal = SIGTERM;
    return options;
}

// Asks the process to end, and kills it if it is still there after 10 seconds. The pointer is
// empty afterwards, so a second call does nothing.
void end(std::unique_ptr<SpawnedProcess> &process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForExit(10000)) {
        process->kill();
        process->waitForExit(5000);
    }
    process.reset();
}

bool listening(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

} // namespace

SambaServer::SambaServer()
    // One user per server and test process: runs side by side never share (nor remove) one.
    : m_user(QStringLiteral("pelksmb%1x%2").arg(::getpid()).arg(nextUser()))
{
}

SambaServer::~SambaServer()
{
    // What stop() reports as left over is dropped here; a test that wants to check it calls stop()
    // itself first.
    stop();
}

Pelk::SMBCredentials SambaServer::credentials(const QString &withPassword, const QString &ofShare, const QString &asUser) const
{
    return Pelk::SMBCredentials(QStringLiteral("127.0.0.1:%1").arg(m_port), ofShare, asUser.isEmpty() ? m_user : asUser, withPassword,
                                std::nullopt);
}

// Tools are checked before the user id, so a missing tool is the reason given even when the run is
// not root's.
QString SambaServer::unavailableHere()
{
    for (const QString &tool : {kSmbd, kSmbpasswd, kGio, kBus, kGvfsSmb, kGvfsFuse}) {
        if (!QFileInfo(tool).isExecutable())
            return tool + QStringLiteral(" is not installed (scripts/packages/test/smb-webdav.txt)");
    }
    if (::geteuid() != 0)
        return QStringLiteral("smbd and its Samba user need root");
    return {};
}

QString SambaServer::start()
{
    if (const QString unavailable = unavailableHere(); !unavailable.isEmpty())
        return unavailable;
    removeStaleUsers();
    // The server's user must reach the share through the fixture's folder.
    ::chmod(QFile::encodeName(m_tree.root()).constData(), 0711);
    // -M makes no home folder, and nologin leaves an account that can own files but opens no
    // shell.
    const ToolRun useradd = runAccountTool(QStringLiteral("/usr/sbin/useradd"),
                                           {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/nonexistent"), QStringLiteral("-s"),
                                            QStringLiteral("/usr/sbin/nologin"), m_user});
    if (useradd.exitCode != 0)
        return QStringLiteral("useradd %1 failed: %2").arg(m_user, QString::fromUtf8(useradd.errors));
    // Set only once useradd has succeeded, so stop() never removes an account that this object did
    // not make.
    m_madeUser = true;
    const QString failure = startServer();
    return failure.isEmpty() ? startSession() : failure;
}

QString SambaServer::startServer()
{
    const QString smb = m_tree.makeDir(QStringLiteral("smb"));
    for (const char *folder : {"share", "names", "private", "lock", "state", "cache", "pid", "ncalrpc", "log"})
        m_tree.makeDir(QStringLiteral("smb/") + QLatin1String(folder));
    // Only the two share folders change owner, because connections work on files as the Samba
    // user. The folders for smbd's own state keep the owner they were made with.
    runTool(QStringLiteral("/usr/bin/chown"), {m_user + QLatin1Char(':') + m_user, files(), files(namesShare)});
    // The port was free when probed; another process may take it before smbd does.
    QString failure;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt takes a new port, and launch() writes the configuration again to match, so
        // port() is settled only once start() has returned.
        m_port = freePort();
        failure = launch(smb);
        if (failure.isEmpty())
            return {};
    }
    return failure;
}

// Writes the configuration for the current m_port, sets the Samba password, starts smbd and waits
// until it takes connections. When the wait fails, the server is ended before returning, so the
// next attempt does not meet a process of this one.
QString SambaServer::launch(const QString &smb)
{
    // The first arg() fills %1 with the port. The second fills %2 and %3 in a single pass, so a
    // "%3" inside the folder's path would not be replaced by the user's name.
    const QString config = QStringLiteral(
        "[global]\n   server role = standalone server\n   workgroup = WORKGROUP\n   netbios name = PELKTEST\n"
        "   interfaces = lo\n   bind interfaces only = yes\n   smb ports = %1\n   disable netbios = yes\n"
        "   server min protocol = SMB2_10\n   security = user\n   map to guest = never\n"
        "   passdb backend = tdbsam:%2/private/passdb.tdb\n   private dir = %2/private\n   lock directory = %2/lock\n"
        "   state directory = %2/state\n   cache directory = %2/cache\n   pid directory = %2/pid\n"
        "   ncalrpc dir = %2/ncalrpc\n   log file = %2/log/smbd.log\n   log level = 1\n   load printers = no\n"
        "   printing = bsd\n   printcap name = /dev/null\n   disable spoolss = yes\n"
        "[share]\n   path = %2/share\n   read only = no\n   browseable = yes\n   valid users = %3\n"
        "   create mask = 0644\n   directory mask = 0755\n"
        "[names]\n   path = %2/names\n   read only = no\n   valid users = %3\n   mangled names = no\n")
                               .arg(m_port)
                               .arg(smb, m_user);
    const QString conf = m_tree.makeFile(QStringLiteral("smb/smb.conf"), config.toUtf8());

    ToolOptions passwordOptions;
    // With -s, smbpasswd reads the new password and its repetition from standard input, one line
    // each.
    passwordOptions.input = (password + QLatin1Char('\n') + password + QLatin1Char('\n')).toUtf8();
    passwordOptions.separateErrors = true;
    passwordOptions.timeoutMs = 30000;
    // -c points smbpasswd at this configuration, so -a adds the user to the fixture's own password
    // database. The system user from start() must exist by now.
    const ToolRun smbpasswd = runTool(kSmbpasswd, {QStringLiteral("-c"), conf, QStringLiteral("-a"), QStringLiteral("-s"), m_user}, passwordOptions);
    if (smbpasswd.exitCode != 0)
        return QStringLiteral("smbpasswd failed: ") + QString::fromUtf8(smbpasswd.errors);

    // Without --no-process-group: smbd leads a process group of its own and ends alone.
    m_smbd = std::make_unique<SpawnedProcess>();
    SpawnedProcess::Options options = child();
    options.output = SpawnedProcess::Stream::file;
    options.outputFile = m_tree.path(QStringLiteral("smb/smbd.out"));
    options.errors = SpawnedProcess::Stream::append;
    options.errorFile = options.outputFile;
    if (!m_smbd->start(kSmbd, {QStringLiteral("--foreground"), QStringLiteral("-s"), conf}, options))
        return QStringLiteral("smbd did not start");
    // Polls every 20 ms for up to 20 seconds. An smbd that has already exited, for instance
    // because its port was taken, ends the wait early.
    const QDeadlineTimer deadline(20000);
    while (!listening(m_port)) {
        if (deadline.hasExpired() || !m_smbd->isRunning()) {
            endServer();
            return QStringLiteral("smbd did not listen: ") + QString::fromUtf8(readAll(m_tree.path(QStringLiteral("smb/smbd.out"))));
        }
        QThread::msleep(20);
    }
    return {};
}

QString SambaServer::startSession()
{
    const QString runtime = m_tree.makeDir(QStringLiteral("xdg"));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    const QString bus = m_tree.path(QStringLiteral("bus"));
    // GVfs takes its environment from the bus that starts it: the runtime folder must be the
    // bus's, or the FUSE file system lands in ~/.cache/gvfs.
    SpawnedProcess::Options options = child();
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    options.errors = SpawnedProcess::Stream::file;
    options.errorFile = m_tree.path(QStringLiteral("bus.log"));
    m_bus = std::make_unique<SpawnedProcess>();
    // --nofork keeps the daemon a direct child, so that end() acts on the daemon itself.
    // --print-address=1 writes the address to standard output, where the next step reads it.
    const bool started = m_bus->start(kBus, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                             QStringLiteral("--address=unix:path=") + bus},
                                      options);
    // The line doubles as the sign that the bus is up. A daemon that did not start and one that
    // stays silent for 10 seconds both give an empty address.
    const QByteArray address = started ? m_bus->readLine(10000).trimmed() : QByteArray();
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon did not start: ") + QString::fromUtf8(readAll(m_tree.path(QStringLiteral("bus.log"))));
    // The address and the folder are written into the script, so it reaches the private session
    // whatever environment it is run with. exec puts gio in the shell's place, so signals and the
    // exit code are gio's own.
    const QString wrapper = m_tree.makeFile(QStringLiteral("bin/gio"),
                                            "#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS='" + address + "' XDG_RUNTIME_DIR='"
                                                + QFile::encodeName(runtime) + "' exec /usr/bin/gio \"$@\"\n");
    QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return {};
}

QString SambaServer::files(const QString &ofShare) const
{
    return m_tree.path(QStringLiteral("smb/") + ofShare);
}

// The chown covers the whole share, so folders made on the way to a nested file change owner too.
// It needs the user that start() makes.
void SambaServer::makeFile(const QString &relative, const QByteArray &contents, const QString &inShare)
{
    m_tree.makeFile(QStringLiteral("smb/") + inShare + QLatin1Char('/') + relative, contents);
    runTool(QStringLiteral("/usr/bin/chown"), {QStringLiteral("-R"), m_user + QLatin1Char(':') + m_user, files(inShare)});
}

// The second field of a mount table line is the mount point. Reading the table does not touch the
// mounted file system, which could block if its daemon hangs.
bool SambaServer::fuseMounted() const
{
    const QByteArray where = QFile::encodeName(runtimeFolder() + QStringLiteral("/gvfs"));
    for (const QByteArray &line : readAll(QStringLiteral("/proc/self/mounts")).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 1 && fields[1] == where)
            return true;
    }
    return false;
}

bool SambaServer::shareMounted() const
{
    ToolOptions options;
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("GVFS_REMOTE_VOLUME_MONITOR_IGNORE"), QStringLiteral("1"));
    options.separateErrors = true;
    options.timeoutMs = 10000;
    const ToolRun gio = runTool(gioPath(), {QStringLiteral("mount"), QStringLiteral("-l")}, options);
    // Killed at the time limit, or failed: counts as mounted.
    if (gio.exitCode != 0)
        return true;
    return gio.output.contains(QStringLiteral("@127.0.0.1:%1/").arg(m_port).toUtf8());
}

// The session ends before the server, so GVfs can let go of its mounts while smbd still answers.
// Parts that never started or have already ended are skipped, so a second call returns empty.
QString SambaServer::stop()
{
    QString left;
    if (m_bus) {
        // GVfs ends with its bus, and its FUSE file system with it.
        end(m_bus);
        // A loaded machine may take a while to let the FUSE mount go.
        const QDeadlineTimer deadline(30000);
        while (fuseMounted() && !deadline.hasExpired())
            QThread::msleep(20);
        if (fuseMounted()) {
            left = QStringLiteral("the GVfs FUSE file system stayed mounted");
            // -z detaches the mount even while it is in use. The text in left stays set, so the
            // caller still learns that the mount did not go by itself.
            runTool(QStringLiteral("/usr/bin/fusermount3"),
                    {QStringLiteral("-u"), QStringLiteral("-z"), runtimeFolder() + QStringLiteral("/gvfs")});
        }
    }
    endServer();
    // The user goes last, since userdel refuses an account that still has running processes.
    if (m_madeUser) {
        runAccountTool(QStringLiteral("/usr/sbin/userdel"), {m_user});
        m_madeUser = false;
    }
    return left;
}

// smbd leads a process group of its own, with the processes serving its connections: the
// group ends, then whatever still names the fixture's configuration.
void SambaServer::endServer()
{
    if (!m_smbd)
        return;
    // A negative number given to kill() names a process group. The checks for a pid above 0
    // matter, because kill(0) would signal the test's own group.
    const pid_t group = m_smbd->pid();
    if (group > 0)
        ::kill(-group, SIGTERM);
    // A server still paused does not act on SIGTERM until it is resumed, so it ends only with the
    // SIGKILL after these 10 seconds.
    if (!m_smbd->waitForExit(10000)) {
        if (group > 0)
            ::kill(-group, SIGKILL);
        m_smbd->waitForExit(5000);
    }
    m_smbd.reset();
    endProcessesMentioning(QFile::encodeName(m_tree.path(QStringLiteral("smb/smb.conf"))));
}

// The sockets of a stopped process stay open, so a client meets silence and not a closed
// connection.
void SambaServer::pause()
{
    if (m_smbd && m_smbd->pid() > 0)
        ::kill(-pid_t(m_smbd->pid()), SIGSTOP);
}

// SIGCONT changes nothing for a process that is not stopped, so a call without pause() does no
// harm.
void SambaServer::resume()
{
    if (m_smbd && m_smbd->pid() > 0)
        ::kill(-pid_t(m_smbd->pid()), SIGCONT);
}

} // namespace PelkTest
