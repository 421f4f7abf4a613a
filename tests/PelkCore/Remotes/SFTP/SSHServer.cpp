/*
 * Runs an sshd on a loopback port out of a temporary folder and writes small shell scripts that
 * run ssh and sftp with a configuration from that folder. start() makes the keys, launch() writes
 * sshd's configuration and waits until the log says it listens, and then the trusting tools are
 * written, since they need the final port and the host key. The password variants settle the
 * account first and then go through start() as well. Log level and subsystem are read in launch(),
 * so they must be set before. Login counts come from sshd's log, and client processes are found by
 * the configuration path on their command line.
 */
#include "SSHServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PelkTest {

namespace {

const QString kSshd = QStringLiteral("/usr/sbin/sshd");
// The client paths here serve the check in start(); the wrapper scripts spell them out again, so a
// change has to be made in both places.
const QString kSsh = QStringLiteral("/usr/bin/ssh");
const QString kSftp = QStringLiteral("/usr/bin/sftp");

// A file that cannot be opened reads as empty, which lets launch() poll the log before sshd has
// created it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool makeKey(const QString &path, const QString &comment)
{
    // ssh-keygen asks before it overwrites a key, so an old one has to go first. The public half
    // is written beside it as `path`.pub.
    QFile::remove(path);
    return runTool(QStringLiteral("/usr/bin/ssh-keygen"),
                   {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                    QStringLiteral("-C"), comment, QStringLiteral("-f"), path})
        == 0;
}

void makeExecutable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool runWithInput(const QString &tool, const QStringList &arguments, const QByteArray &input)
{
    return runAccountTool(tool, arguments, input).exitCode == 0;
}

// Password users a test process that is gone left behind (their names carry its id).
void removeStaleUsers()
{
    QFile passwd(QStringLiteral("/etc/passwd"));
    if (::geteuid() != 0 || !passwd.open(QIODevice::ReadOnly))
        return;
    // From "pelkssh4711x2:" this captures 4711, the id of the process that made the user. The
    // colon ties the match to the whole name field.
    static const QRegularExpression ours(QStringLiteral("^pelkssh(\\d+)x\\d+:"));
    for (const QByteArray &line : passwd.readAll().split('\n')) {
        const QRegularExpressionMatch match = ours.match(QString::fromUtf8(line));
        // Signal 0 delivers nothing and just asks whether the process exists. ESRCH alone means it
        // is gone; with another error, such as a missing permission, it still runs and its user
        // stays.
        if (match.hasMatch() && ::kill(pid_t(match.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            runAccountTool(QStringLiteral("/usr/sbin/userdel"), {QString::fromUtf8(line.left(line.indexOf(':')))});
    }
}

// Counts from 1 within this process; the name becomes unique across processes through the process
// id put before it.
int nextUser()
{
    static int count = 0;
    return ++count;
}

} // namespace

// Port 0 lets the system pick a free one. The probe closes on return, so another process can take
// the port before sshd binds it, which is why start() tries launch() more than once.
int unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

SSHServer::SSHServer()
{
    const passwd *entry = ::getpwuid(::geteuid());
    // Without a passwd entry the name stays empty, and start() then refuses to run.
    m_user = entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

SSHServer::~SSHServer()
{
    // A client a test left (a shared connection lives an hour by itself) ends with its server.
    endProcessesMentioning(clientMark());
    // sshd has to be gone before the account is removed, because userdel refuses a user who still
    // has processes. It is null here when no launch succeeded.
    if (m_sshd) {
        m_sshd->terminate();
        m_sshd->waitForExit(10000);
    }
    // A server that borrowed its user through startWithPasswordOnlyFor() has this flag unset and
    // leaves the account to its owner.
    if (m_madeUser)
        runAccountTool(QStringLiteral("/usr/sbin/userdel"), {m_user});
}

bool SSHServer::startWithPasswordOnly(QString *why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("a password login needs a user of its own, which only root can make");
        return false;
    }
    removeStaleUsers();
    m_passwordOnly = true;
    // One user per server and test process: runs side by side never share one.
    m_user = QStringLiteral("pelkssh%1x%2").arg(::getpid()).arg(nextUser());
    // The folder is needed before start() would make it, for the chown below. Mode 0711 on the
    // root lets the new user pass through to files() without listing what lies beside it.
    m_tree.makeDir(QStringLiteral("files"));
    ::chmod(QFile::encodeName(m_tree.root()).constData(), 0711);
    if (runAccountTool(QStringLiteral("/usr/sbin/useradd"),
                       {QStringLiteral("-M"), QStringLiteral("-d"), files(), QStringLiteral("-s"), QStringLiteral("/bin/sh"), m_user})
            .exitCode
        != 0) {
        *why = QStringLiteral("useradd failed for ") + m_user;
        return false;
    }
    // Set as soon as the account exists, so that the destructor removes it even if a later step
    // fails.
    m_madeUser = true;
    // chpasswd reads "user:password" lines from its standard input, which keeps the password off
    // the command line.
    if (!runWithInput(QStringLiteral("/usr/sbin/chpasswd"), {}, (m_user + QLatin1Char(':') + password() + QLatin1Char('\n')).toUtf8())
        || runTool(QStringLiteral("/bin/chown"), {m_user + QLatin1Char(':') + m_user, files()}) != 0) {
        *why = QStringLiteral("the password user could not be set up");
        return false;
    }
    return start(why);
}

bool SSHServer::startWithPasswordOnlyFor(const SSHServer &other, QString *why)
{
    // The other server must have made its user itself; one that borrowed its own is refused too.
    // It also has to outlive this server, as its destructor deletes the account.
    if (!other.m_madeUser) {
        *why = QStringLiteral("the other server has no password user");
        return false;
    }
    m_passwordOnly = true;
    m_user = other.user();
    m_tree.makeDir(QStringLiteral("files"));
    return start(why);
}

bool SSHServer::start(QString *why)
{
    for (const QString &tool : {kSshd, kSsh, kSftp}) {
        if (!QFileInfo(tool).isExecutable()) {
            *why = tool + QStringLiteral(" is not installed (scripts/packages/test/remotes.txt)");
            return false;
        }
    }
    if (m_user.isEmpty()) {
        *why = QStringLiteral("the user running the tests has no name");
        return false;
    }
    m_tree.makeDir(QStringLiteral("etc"));
    m_tree.makeDir(QStringLiteral("client"));
    m_tree.makeDir(QStringLiteral("files"));
    if (!makeKey(m_tree.path(QStringLiteral("etc/host_key")), QStringLiteral("test-host"))
        || !makeKey(identityFile(), QStringLiteral("test-client"))) {
        *why = QStringLiteral("ssh-keygen failed");
        return false;
    }
    // A password-only server accepts no key at all (the file of keys is everyone's here).
    if (!m_passwordOnly)
        QFile::copy(identityFile() + QStringLiteral(".pub"), m_tree.path(QStringLiteral("etc/authorized_keys")));
    // A root sshd needs its privilege separation folder.
    if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd"))) {
        ::mkdir("/run/sshd", 0755);
    }
    // Up to five launches, each on a newly picked port, in case the last one was taken meanwhile.
    // After the fifth failure `why` holds the reason of that attempt.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch(why))
            break;
        if (attempt == 4)
            return false;
    }
    // The public key file reads "type key comment"; known_hosts wants the first two after the
    // host. The brackets around the address are how ssh writes a host on a port other than 22.
    // value() yields an empty array where a part is missing.
    const QList<QByteArray> hostKey = readAll(m_tree.path(QStringLiteral("etc/host_key.pub"))).split(' ');
    makeTools(QStringLiteral("good"),
              QStringLiteral("[127.0.0.1]:%1 ").arg(m_port).toUtf8() + hostKey.value(0) + ' ' + hostKey.value(1));
    return true;
}

bool SSHServer::launch(QString *why)
{
    m_port = unusedPort();
    const QString etc = m_tree.path(QStringLiteral("etc"));
    // The port fills %1 first; the texts then fill %2 to %6 in one pass, so a percent sign inside
    // a path is not taken for a placeholder. StrictModes is off because sshd would otherwise
    // reject the key file over the ownership or modes of the folders above it.
    const QString config = QStringLiteral(
        "Port %1\nListenAddress 127.0.0.1\nHostKey %2/host_key\nPidFile %2/sshd.pid\n"
        "AuthorizedKeysFile %2/authorized_keys\nAllowUsers %3\nPermitRootLogin prohibit-password\n"
        "PubkeyAuthentication yes\nPasswordAuthentication %4\nKbdInteractiveAuthentication no\nUsePAM no\n"
        "StrictModes no\nX11Forwarding no\nAllowAgentForwarding no\nPrintMotd no\n"
        "Subsystem sftp %5\nLogLevel %6\nSetEnv HOME=%2\n")
                               .arg(m_port)
                               .arg(etc, m_user, m_passwordOnly ? QStringLiteral("yes") : QStringLiteral("no"), m_subsystem,
                                    m_logLevel);
    m_tree.makeFile(QStringLiteral("etc/sshd_config"), config.toUtf8());
    const QString log = m_tree.path(QStringLiteral("etc/sshd.log"));
    // Lines of an earlier attempt must not reach the wait below, the reported reason or the login
    // counts.
    QFile::remove(log);

    m_sshd = std::make_unique<SpawnedProcess>();
    SpawnedProcess::Options options;
    // A test that crashes must not leave its server behind.
    options.parentDeathSignal = SIGTERM;
    options.output = SpawnedProcess::Stream::null;
    options.errors = SpawnedProcess::Stream::file;
    options.errorFile = log;
    // With -D sshd stays in the foreground, so the process held here is the server itself and can
    // be watched and ended. -e sends its log to standard error, which goes to the file polled
    // below.
    if (!m_sshd->start(kSshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), etc + QStringLiteral("/sshd_config")},
                       options)) {
        *why = QStringLiteral("sshd did not start: ") + m_sshd->errorString();
        return false;
    }
    const QByteArray listening = QStringLiteral("Server listening on 127.0.0.1 port %1.").arg(m_port).toUtf8();
    // Waits at most 400 times 25 ms, ten seconds, and stops early once sshd has exited, as it does
    // when the port is taken. sshd logs the awaited line at level INFO, so a quieter log level
    // would make every launch fail.
    for (int i = 0; i < 400; ++i) {
        if (readAll(log).contains(listening))
            return true;
        if (!m_sshd->isRunning())
            break;
        QThread::msleep(25);
    }
    *why = QStringLiteral("sshd did not listen: ") + QString::fromUtf8(readAll(log));
    m_sshd->kill();
    // The failed process is waited for before the next attempt writes the same configuration and
    // log.
    m_sshd->waitForExit(10000);
    m_sshd.reset();
    return false;
}

// Writes a folder with known_hosts, ssh_config and the two wrappers. An empty line gives an empty
// known_hosts, with which the server is unknown to ssh.
QString SSHServer::makeTools(const QString &name, const QByteArray &knownHostsLine, const QString &strictChecking)
{
    const QString folder = m_tree.makeDir(name);
    m_tree.makeFile(name + QStringLiteral("/known_hosts"), knownHostsLine.isEmpty() ? QByteArray() : knownHostsLine + '\n');
    m_tree.makeFile(name + QStringLiteral("/ssh_config"),
                    QStringLiteral("Host *\n  UserKnownHostsFile %1/known_hosts\n  GlobalKnownHostsFile /dev/null\n"
                                   "  StrictHostKeyChecking %2\n  IdentityAgent none\n  IdentitiesOnly yes\n"
                                   "  UpdateHostKeys no\n  KexAlgorithms curve25519-sha256\n")
                        .arg(folder, strictChecking)
                        .toUtf8());
    const QByteArray config = QFile::encodeName(folder + QStringLiteral("/ssh_config"));
    // exec replaces the shell, so the process a driver started becomes ssh itself and receives its
    // signals. "$@" passes the arguments on unsplit, and -F makes ssh skip the user's and the
    // system's configuration.
    makeExecutable(m_tree.makeFile(name + QStringLiteral("/ssh"),
                                   "#!/bin/sh\nexec /usr/bin/ssh -F '" + config + "' \"$@\"\n"));
    makeExecutable(m_tree.makeFile(name + QStringLiteral("/sftp"),
                                   "#!/bin/sh\nexec /usr/bin/sftp -F '" + config + "' \"$@\"\n"));
    return folder;
}

// Makes a second host key and enters its public half for this server's address, so ssh sees a key
// that differs from the known one and refuses. The port must be final, so call it after start().
QString SSHServer::makeDistrustingTools(const QString &name)
{
    const QString key = m_tree.path(name + QStringLiteral("-other-host-key"));
    makeKey(key, QStringLiteral("other-host"));
    const QList<QByteArray> other = readAll(key + QStringLiteral(".pub")).split(' ');
    return makeTools(name, QStringLiteral("[127.0.0.1]:%1 ").arg(m_port).toUtf8() + other.value(0) + ' ' + other.value(1));
}

QString SSHServer::makeUnknowingTools(const QString &name, bool strictChecking)
{
    return makeTools(name, {}, strictChecking ? QStringLiteral("yes") : QStringLiteral("ask"));
}

// The key is never added to authorized_keys. start() must have run, since it makes the folder the
// key is written to.
QString SSHServer::makeStrangerKey()
{
    const QString key = m_tree.path(QStringLiteral("client/stranger"));
    makeKey(key, QStringLiteral("stranger"));
    return key;
}

QString SSHServer::makeSftpWrapper(const QString &name, const QByteArray &body, const QByteArray &options)
{
    // `options` stands unquoted and is split by the shell into separate arguments: "-l 512 -B
    // 8192" limits sftp to 512 Kbit/s, that is 64 KB a second, in requests of 8192 bytes.
    const QByteArray sftp = "/usr/bin/sftp -F '" + QFile::encodeName(clientConfig()) + "' " + options + " \"$@\"\n";
    // Without a body the wrapper becomes sftp itself, as the driver started it.
    const QByteArray script = body.isEmpty() ? QByteArray("exec " + sftp)
                                             : QByteArray("batch=$(cat)\n" + body + "\nprintf '%s\\n' \"$batch\" | " + sftp);
    const QString path = m_tree.makeFile(QStringLiteral("wrappers/") + name, "#!/bin/sh\n" + script);
    makeExecutable(path);
    return path;
}

QList<qint64> SSHServer::clientsRunning() const
{
    // Every tool of the fixture reads one of its own configurations: "-F <folder>/ssh_config".
    QList<qint64> clients;
    for (const pid_t pid : processesMentioning(clientMark()))
        clients.append(pid);
    return clients;
}

QByteArray SSHServer::clientMark() const
{
    // The closing slash keeps the mark from matching a folder whose name merely starts the same:
    // with root /tmp/a it finds /tmp/a/good but not /tmp/ab/good.
    return " -F " + QFile::encodeName(m_tree.root()) + '/';
}

QByteArray SSHServer::log() const
{
    return readAll(m_tree.path(QStringLiteral("etc/sshd.log")));
}

int SSHServer::acceptedLogins() const
{
    // sshd writes this once per authenticated connection, so sessions sharing one connection count
    // as a single login.
    return int(readAll(m_tree.path(QStringLiteral("etc/sshd.log"))).count("Accepted publickey"));
}

int SSHServer::acceptedPasswordLogins() const
{
    return int(readAll(m_tree.path(QStringLiteral("etc/sshd.log"))).count("Accepted password"));
}

int SSHServer::failedPasswordLogins() const
{
    // Counts attempts, not connections: two wrong passwords on one connection add two.
    return int(readAll(m_tree.path(QStringLiteral("etc/sshd.log"))).count("Failed password"));
}

} // namespace PelkTest
