/*
 * Sets up and tears down a real vsftpd for the tests. start() checks the tools and root rights,
 * makes the certificates, the local user and its password, and then calls launch(), which writes
 * the configuration and waits until the port answers. A failed launch is tried again with a new
 * port, up to five times. The files live in m_tree, while the user account is outside it, so
 * m_madeUser records that the destructor has to delete it. The destructor ends the server and its
 * sessions first and the user last.
 */
#include "FTPServer.h"

#include "TestCertificates.h"

#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace PelkTest {

namespace {

const QString kVsftpd = QStringLiteral("/usr/sbin/vsftpd");
const QString kOpenSSL = QStringLiteral("/usr/bin/openssl");
const QString kCurl = QStringLiteral("/usr/bin/curl");

// Port 0 lets the kernel choose a free port. The probe closes on return, so another process can
// take that port before vsftpd binds it; the retries in start() cover this.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The account tools wait out another process's lock of the account files.
bool run(const QString &tool, const QStringList &arguments, const QByteArray &input = {})
{
    // Just success or failure is kept; callers that report a failure word the reason themselves.
    return runAccountTool(tool, arguments, input).exitCode == 0;
}

// Counts from 1, so two servers in process 1234 get the users pelkftp1234x1 and pelkftp1234x2.
int nextServer()
{
    static int count = 0;
    return ++count;
}

// Users this fixture made in a test process that is gone (one that crashed before its
// destructor ran): their names carry the process id.
void removeStaleUsers()
{
    QFile passwd(QStringLiteral("/etc/passwd"));
    // Deleting users takes root, so other runs leave the account list alone.
    if (::geteuid() != 0 || !passwd.open(QIODevice::ReadOnly))
        return;
    // For the line "pelkftp1234x2:..." the capture is 1234, the process that made the user.
    // Account names of any other shape are not touched.
    static const QRegularExpression ours(QStringLiteral("^pelkftp(\\d+)x\\d+:"));
    for (const QByteArray &line : passwd.readAll().split('\n')) {
        const QRegularExpressionMatch match = ours.match(QString::fromUtf8(line));
        // Signal 0 delivers nothing and just tests whether the process exists. ESRCH alone means
        // it is gone; a refusal for lack of rights means it is alive, and its user stays.
        if (match.hasMatch() && ::kill(pid_t(match.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            run(QStringLiteral("/usr/sbin/userdel"), {QString::fromUtf8(line.left(line.indexOf(':')))});
    }
}

} // namespace

FTPServer::FTPServer()
    // One user per test process, so that test runs side by side do not share a login folder.
    : m_user(QStringLiteral("pelkftp%1x%2").arg(::getpid()).arg(nextServer()))
{
    // Users of this process's other servers survive this, because their process id is alive.
    removeStaleUsers();
}

FTPServer::~FTPServer()
{
    // Null when start() was not called, gave up before launching, or had its last launch fail.
    if (m_vsftpd) {
        m_vsftpd->terminate();
        m_vsftpd->waitForExit(10000);
        // A session forks off the server and outlives it while its client's connection is
        // open or half-closed (a transfer a test killed): it waits minutes for its time-out.
        endProcessesMentioning(QFile::encodeName(m_tree.path(QStringLiteral("vsftpd.conf"))));
    }
    // Comes after the processes have ended, since userdel normally refuses a user who still has
    // some running.
    if (m_madeUser)
        run(QStringLiteral("/usr/sbin/userdel"), {m_user});
}

// Returns the whole log so far, or nothing while the file does not exist. It grows over the
// server's life, so a test that looks at one step has to note the size or a count beforehand.
QByteArray FTPServer::log() const
{
    QFile file(m_tree.path(QStringLiteral("vsftpd.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The interpreter line is added here, so the body holds the commands alone. The execute bit is set
// for the owner only, which is the user running the tests.
QString FTPServer::makeScript(const QString &name, const QByteArray &body)
{
    const QString path = m_tree.makeFile(QStringLiteral("tools/") + name, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Works through folders recursively and names a group called like the user, so that group must
// exist along with the account.
void FTPServer::giveToUser(const QString &path) const
{
    run(QStringLiteral("/bin/chown"), {QStringLiteral("-R"), m_user + QLatin1Char(':') + m_user, path});
}

bool FTPServer::makeCertificates(QString *why)
{
    const QString tls = m_tree.makeDir(QStringLiteral("tls"));
    const QString failure = PelkTest::makeTestCertificates(
        tls, QStringLiteral("Pelk test CA"),
        "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n", PelkTest::TestKey::rsa);
    if (!failure.isEmpty())
        *why = failure;
    return failure.isEmpty();
}

QString FTPServer::unavailableHere()
{
    // Tools are checked before root rights, so a missing tool is what gets reported when both are
    // lacking.
    for (const QString &tool : {kVsftpd, kOpenSSL, kCurl}) {
        if (!QFileInfo(tool).isExecutable())
            return tool + QStringLiteral(" is not installed (scripts/packages/test/ftp.txt)");
    }
    if (::geteuid() != 0)
        return QStringLiteral("vsftpd needs root for its local user logins");
    return {};
}

bool FTPServer::start(bool withTLS, QString *why, qint64 maxRate)
{
    if (const QString unavailable = unavailableHere(); !unavailable.isEmpty()) {
        *why = unavailable;
        return false;
    }
    // The daemon, running as the user, must reach the login folder through the test folder.
    ::chmod(QFile::encodeName(m_tree.root()).constData(), 0711);
    m_tree.makeDir(QStringLiteral("home"));
    m_tree.makeDir(QStringLiteral("empty"));
    if (!makeCertificates(why))
        return false;
    // The login folder was made above, so -M tells useradd not to create one. It still belongs to
    // root until giveToUser() below.
    if (!run(QStringLiteral("/usr/sbin/useradd"), {QStringLiteral("-M"), QStringLiteral("-d"), home(), QStringLiteral("-s"),
                                                   QStringLiteral("/bin/bash"), m_user})) {
        *why = QStringLiteral("useradd failed for ") + m_user;
        return false;
    }
    // Set as soon as the account exists, so the destructor deletes it even when a later step here
    // fails.
    m_madeUser = true;
    // chpasswd reads "user:password" lines from its standard input, which keeps the password off
    // the command line.
    if (!run(QStringLiteral("/usr/sbin/chpasswd"), {}, (m_user + QLatin1Char(':') + password() + QLatin1Char('\n')).toUtf8())) {
        *why = QStringLiteral("chpasswd failed");
        return false;
    }
    giveToUser(home());
    // Each attempt takes a new port. After five failures the caller gets the reason given by the
    // last one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch(withTLS, maxRate, why))
            return true;
    }
    return false;
}

bool FTPServer::launch(bool withTLS, qint64 maxRate, QString *why)
{
    m_port = freePort();
    // Gives each server 100 passive ports chosen by its main port: 35421 % 200 is 21, so the range
    // is 42100 to 42199. The highest possible range ends at 59999, within the valid ports.
    const int passive = 40000 + (m_port % 200) * 100;
    // background=NO keeps vsftpd as the direct child, so that stopping it and asking whether it
    // runs concern the server itself. With userlist_deny=NO the user list says who may log in, not
    // who may not.
    QString config = QStringLiteral(
        "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
        "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\npam_service_name=vsftpd\n"
        "secure_chroot_dir=%2/empty\nchroot_local_user=NO\nconnect_from_port_20=NO\npasv_enable=YES\n"
        "pasv_address=127.0.0.1\npasv_min_port=%3\npasv_max_port=%4\nvsftpd_log_file=%2/vsftpd.log\n"
        "xferlog_enable=YES\ndual_log_enable=YES\nlog_ftp_protocol=YES\nxferlog_file=%2/xfer.log\n"
        "userlist_enable=YES\nuserlist_deny=NO\nuserlist_file=%2/users\n")
                         .arg(m_port)
                         .arg(m_tree.root())
                         .arg(passive)
                         .arg(passive + 99);
    if (withTLS) {
        // TLS is offered but not forced, so plain and TLS tests can share one server. Without
        // require_ssl_reuse=NO vsftpd would refuse data connections that do not resume the control
        // connection's TLS session.
        config += QStringLiteral(
                      "ssl_enable=YES\nrsa_cert_file=%1/tls/server.crt\nrsa_private_key_file=%1/tls/server.key\n"
                      "allow_anon_ssl=NO\nforce_local_logins_ssl=NO\nforce_local_data_ssl=NO\nssl_tlsv1=NO\n"
                      "ssl_sslv2=NO\nssl_sslv3=NO\nrequire_ssl_reuse=NO\nssl_ciphers=HIGH\n")
                      .arg(m_tree.root());
    } else {
        config += QStringLiteral("ssl_enable=NO\n");
    }
    // Zero leaves the setting out, and vsftpd then applies no limit.
    if (maxRate > 0)
        config += QStringLiteral("local_max_rate=%1\n").arg(maxRate);
    m_tree.makeFile(QStringLiteral("users"), m_user.toUtf8() + '\n');
    const QString configFile = m_tree.makeFile(QStringLiteral("vsftpd.conf"), config.toUtf8());
    const QString oops = m_tree.makeFile(QStringLiteral("oops.txt"));

    m_vsftpd = std::make_unique<SpawnedProcess>();
    SpawnedProcess::Options options;
    // A test that crashes must not leave its server behind.
    options.parentDeathSignal = SIGTERM;
    // vsftpd writes its fatal errors to its standard input.
    options.input = SpawnedProcess::Stream::file;
    options.inputFile = oops;
    options.output = SpawnedProcess::Stream::null;
    options.errors = SpawnedProcess::Stream::null;
    // vsftpd 3.0.3 answers a TLS 1.3 upload with "426 Failure reading network stream" now and
    // then, although curl ends the data connection properly: the test peer keeps to TLS 1.2.
    const QString openssl = m_tree.makeFile(QStringLiteral("openssl.cnf"),
                                            "openssl_conf = defaults\n[defaults]\nssl_conf = ssl\n[ssl]\n"
                                            "system_default = tls\n[tls]\nMaxProtocol = TLSv1.2\n");
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("OPENSSL_CONF"), openssl);
    if (!m_vsftpd->start(kVsftpd, {configFile}, options)) {
        *why = QStringLiteral("vsftpd did not start");
        return false;
    }
    // With 25 ms between up to 400 tries, a slow start gets at least 10 seconds. Each try may
    // itself wait up to 200 ms, which puts the upper bound near 90 seconds.
    for (int i = 0; i < 400; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (probe.waitForConnected(200))
            return true;
        // A server that has already exited, for instance because its port was taken, ends the wait
        // at once.
        if (!m_vsftpd->isRunning())
            break;
        QThread::msleep(25);
    }
    QFile errors(oops);
    errors.open(QIODevice::ReadOnly);
    *why = QStringLiteral("vsftpd did not listen: ") + QString::fromUtf8(errors.readAll());
    m_vsftpd->kill();
    m_vsftpd->waitForExit(10000);
    // Leaves no process behind for the destructor, and the next attempt starts from an empty
    // pointer.
    m_vsftpd.reset();
    return false;
}

} // namespace PelkTest
