/*
 * Builds a complete apache2 setup in a temporary tree, runs the server as a child process and
 * waits until both its ports take connections. start() lays out folders, certificates, password
 * file and configuration in that order, as the configuration names what the earlier steps made.
 * The URLs hold real ports only once start() has picked them. makeFile() and addAnswer() write
 * into the same tree the server reads, so they also work while it runs. TrustingSession is the
 * client's side: it lets requests accept the certificate made here.
 */
#include "ApacheDav.h"

#include "TestCertificates.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <tuple>
#include <utility>

namespace PelkTest {

namespace {

const QString kApache = QStringLiteral("/usr/sbin/apache2");
const QString kHtpasswd = QStringLiteral("/usr/bin/htpasswd");
const QString kOpenssl = QStringLiteral("/usr/bin/openssl");

// Two free ports, told apart: the second is asked for while the first is still held, as the
// kernel may hand a port just let go of out again at once.
std::pair<int, int> twoFreePorts()
{
    QTcpServer first;
    QTcpServer second;
    // Port 0 leaves the choice to the kernel, and serverPort() tells what it chose.
    first.listen(QHostAddress::LocalHost, 0);
    second.listen(QHostAddress::LocalHost, 0);
    return {first.serverPort(), second.serverPort()};
}

// Tries a real connection for up to 200 ms and drops it on return, so false means refused or too
// slow.
bool listening(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

// A file that cannot be opened reads as empty, so start() can quote a log that apache has not made
// yet.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The members go only after this body, so the server ends while its folder still exists.
ApacheDav::~ApacheDav()
{
    stop();
}

// The path goes in last: put in before the port, a "%20" in it would be taken for a place to fill.
// It has to begin with "/", as it follows the port directly.
QUrl ApacheDav::httpURL(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path));
}

QUrl ApacheDav::httpsURL(const QString &path) const
{
    return QUrl(QStringLiteral("https://localhost:%1%2").arg(m_httpsPort).arg(path));
}

Pelk::WebDAVCredentials ApacheDav::credentials(const QUrl &base, const QString &withPassword) const
{
    return Pelk::WebDAVCredentials{base, user, withPassword};
}

// The server reaches the script through the ScriptAlias for /answers/. It runs as www-data, which
// does not own the file, hence the read and execute bits for others.
QUrl ApacheDav::addAnswer(const QString &name, const QByteArray &script)
{
    const QString path = m_tree.makeFile(QStringLiteral("dav/answers/") + name, script);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return httpURL(QStringLiteral("/answers/") + name + QLatin1Char('/'));
}

// The owner is set for the whole share, so folders between it and the new file belong to the
// server's user too.
void ApacheDav::makeFile(const QString &relative, const QByteArray &contents)
{
    m_tree.makeFile(QStringLiteral("dav/share/") + relative, contents);
    runTool(QStringLiteral("/usr/bin/chown"), {QStringLiteral("-R"), QStringLiteral("www-data:www-data"), files()});
}

// A test CA and a server certificate it signed, EC keys (made in an instant).
QString ApacheDav::makeCertificates()
{
    const QString tls = m_tree.makeDir(QStringLiteral("tls"));
    if (const QString failure = PelkTest::makeTestCertificates(
            tls, QStringLiteral("Pelk test CA"),
            "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        !failure.isEmpty())
        return failure;
    // The authority is read back from its file for authority() to hand out; an unreadable file
    // gives an empty list, on which first() must not be called.
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(tls + QStringLiteral("/ca.crt"));
    if (authority.isEmpty())
        return QStringLiteral("the test CA cannot be read");
    m_authority = authority.first();
    return {};
}

// Stops at the first failure with a sentence for it. When apache was started but did not listen,
// m_apache stays set, and stop() or the destructor ends it.
QString ApacheDav::start()
{
    for (const QString &tool : {kApache, kHtpasswd, kOpenssl}) {
        if (!QFileInfo(tool).isExecutable())
            return tool + QStringLiteral(" is not installed (scripts/packages/test/smb-webdav.txt)");
    }
    // The server's user must reach its files through the fixture's folder.
    ::chmod(QFile::encodeName(m_tree.root()).constData(), 0711);
    const QString dav = m_tree.makeDir(QStringLiteral("dav"));
    m_tree.makeDir(QStringLiteral("dav/share"));
    m_tree.makeDir(QStringLiteral("dav/lock"));
    m_tree.makeDir(QStringLiteral("dav/run"));
    m_tree.makeDir(QStringLiteral("dav/answers"));
    // Only the share and the lock folder are written by the serving user: the files put there and
    // mod_dav_fs's lock database.
    runTool(QStringLiteral("/usr/bin/chown"), {QStringLiteral("-R"), QStringLiteral("www-data:www-data"), files(), dav + QStringLiteral("/lock")});
    if (const QString failure = makeCertificates(); !failure.isEmpty())
        return failure;

    ToolOptions passwordOptions;
    // With -i htpasswd reads the password from its input, which keeps it off the command line.
    passwordOptions.input = password.toUtf8() + '\n';
    passwordOptions.separateErrors = true;
    passwordOptions.timeoutMs = 30000;
    if (runTool(kHtpasswd, {QStringLiteral("-ciB"), dav + QStringLiteral("/htpasswd"), user}, passwordOptions).exitCode != 0)
        return QStringLiteral("htpasswd failed");
    // Root keeps the file, and www-data reads it through its group under mode 0640.
    runTool(QStringLiteral("/usr/bin/chown"), {QStringLiteral("root:www-data"), dav + QStringLiteral("/htpasswd")});
    ::chmod(QFile::encodeName(dav + QStringLiteral("/htpasswd")).constData(), 0640);

    std::tie(m_httpPort, m_httpsPort) = twoFreePorts();
    const QString tls = m_tree.path(QStringLiteral("tls"));
    // Each arg() fills the lowest number left: %1 the dav folder, %2 the HTTP port, %3 the HTTPS
    // port (in its Listen and its VirtualHost), %4 the certificates' folder. The log format's %h
    // or %b are no digits and stay.
    const QString config = QStringLiteral(
        "ServerRoot /usr/lib/apache2\nDefaultRuntimeDir %1/run\nPidFile %1/run/httpd.pid\nServerName localhost\n"
        "User www-data\nGroup www-data\n"
        "LoadModule mpm_event_module modules/mod_mpm_event.so\nLoadModule authz_core_module modules/mod_authz_core.so\n"
        "LoadModule authn_core_module modules/mod_authn_core.so\nLoadModule authn_file_module modules/mod_authn_file.so\n"
        "LoadModule authz_user_module modules/mod_authz_user.so\nLoadModule auth_basic_module modules/mod_auth_basic.so\n"
        "LoadModule mime_module modules/mod_mime.so\nLoadModule dav_module modules/mod_dav.so\n"
        "LoadModule dav_fs_module modules/mod_dav_fs.so\nLoadModule socache_shmcb_module modules/mod_socache_shmcb.so\n"
        "LoadModule ssl_module modules/mod_ssl.so\nLoadModule alias_module modules/mod_alias.so\n"
        "LoadModule cgid_module modules/mod_cgid.so\nScriptSock %1/run/cgisock\n"
        "TypesConfig /etc/mime.types\nErrorLog %1/error.log\nLogLevel warn\n"
        "LogFormat \"%h %u \\\"%r\\\" %>s %b\" short\nCustomLog %1/access.log short\nStartServers 1\n"
        "Listen 127.0.0.1:%2\nListen 127.0.0.1:%3\nDavLockDB %1/lock/DavLock\nDocumentRoot %1/share\n"
        "<Directory />\n    Require all denied\n    AllowOverride None\n</Directory>\n"
        "<Directory %1/share>\n    Dav On\n    AuthType Basic\n    AuthName \"pelk test dav\"\n    AuthBasicProvider file\n"
        "    AuthUserFile %1/htpasswd\n    Require valid-user\n    Options None\n</Directory>\n"
        "ScriptAlias /answers/ %1/answers/\n"
        "<Directory %1/answers>\n    Require all granted\n    Options +ExecCGI\n    CGIPassAuth On\n</Directory>\n"
        "<VirtualHost 127.0.0.1:%3>\n    SSLEngine on\n    SSLCertificateFile %4/server.crt\n"
        "    SSLCertificateKeyFile %4/server.key\n</VirtualHost>\n")
                               .arg(dav)
                               .arg(m_httpPort)
                               .arg(m_httpsPort)
                               .arg(tls);
    const QString conf = m_tree.makeFile(QStringLiteral("dav/httpd.conf"), config.toUtf8());

    m_apache = std::make_unique<SpawnedProcess>();
    SpawnedProcess::Options options;
    // A test that crashes must not leave its server behind.
    options.parentDeathSignal = SIGTERM;
    options.output = SpawnedProcess::Stream::file;
    options.outputFile = m_tree.path(QStringLiteral("dav/apache.out"));
    options.errors = SpawnedProcess::Stream::append;
    options.errorFile = options.outputFile;
    // In the foreground apache does not detach, so m_apache is the server itself and isRunning()
    // and terminate() act on it.
    if (!m_apache->start(kApache, {QStringLiteral("-f"), conf, QStringLiteral("-DFOREGROUND")}, options))
        return QStringLiteral("apache2 did not start");
    const QDeadlineTimer deadline(20000);
    while (!listening(m_httpPort) || !listening(m_httpsPort)) {
        // A server that died, say over its configuration, ends the wait at once instead of after
        // 20 seconds.
        if (deadline.hasExpired() || !m_apache->isRunning()) {
            return QStringLiteral("apache2 did not listen: ") + QString::fromUtf8(readAll(m_tree.path(QStringLiteral("dav/apache.out"))))
                + QString::fromUtf8(readAll(dav + QStringLiteral("/error.log")));
        }
        QThread::msleep(20);
    }
    return {};
}

void ApacheDav::stop()
{
    // Nothing to do before a start or after an earlier stop, so calling it twice is fine.
    if (!m_apache)
        return;
    m_apache->terminate();
    if (!m_apache->waitForExit(10000)) {
        m_apache->kill();
        m_apache->waitForExit(5000);
    }
    m_apache.reset();
}

QNetworkReply *TrustingSession::createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data)
{
    // The request is const, so a copy gets the authority. It is added to those the request already
    // has, and the default configuration stays untouched.
    QNetworkRequest trusting = request;
    QSslConfiguration configuration = trusting.sslConfiguration();
    configuration.addCaCertificate(m_authority);
    trusting.setSslConfiguration(configuration);
    return QNetworkAccessManager::createRequest(operation, trusting, data);
}

} // namespace PelkTest
