// pelk-bench remote-list URL [--identity FILE] [--ca FILE] [--tls] [--repeat N] [--no-master]
// [--sftp PATH] [--ssh PATH] [--gio PATH] [--host TEXT] [--user TEXT]: lists a remote folder
// the way a pane does (the connection's location driver registered with FilesystemDrivers,
// found by the URL, listed as a stream) and prints the entry count as its last line. Before it:
// the first listing (which connects: the shared ssh connection, the GVfs mount, the HTTP
// connection) and the later ones, the process's peak memory, and the same listing by the
// kind's own command-line tool, taking turns with the later listings (each tool run on its
// own), and the ratio of the two medians. --host and --user give the connection's
// host and user as typed, in place of the URL's (which cannot hold every text a person may
// type, such as "127.0.0.1:/etc/hostname" or a line break): a value the kind refuses ends
// the run before any tool starts.
// URL: sftp://[USER@]HOST[:PORT]/PATH, smb://USER@HOST[:PORT]/SHARE[/PATH],
// webdav://USER@HOST[:PORT]/PATH (http) or webdavs://... (https), ftp://USER@HOST[:PORT]/PATH
// (--tls asks for explicit TLS; one curl run a listing). A password (SMB, WebDAV, FTP) is read from the environment variable PELK_BENCH_PASSWORD, never from the command line.
#include "BenchRegistry.h"

#include "Filesystem/FilesystemDrivers.h"
#include "Platform/BlockingWait.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"
#include "Remotes/RemoteToolRunner.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"
#include "Remotes/SMB/SMBFilesystemDriver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"
#include "Remotes/WebDAV/WebDAVFilesystemDriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

using namespace Pelk;

namespace {

struct Options
{
    QUrl url;
    std::optional<QString> identity;
    std::optional<QString> caFile;
    QString sftp = QStringLiteral("/usr/bin/sftp");
    QString ssh = QStringLiteral("/usr/bin/ssh");
    QString gio = SMBDriver::defaultToolPath;
    int repeat = 5;
    bool master = true;
    bool tls = false;
    std::optional<QString> host; // as typed, in place of the URL's
    std::optional<QString> user;
};

bool knownScheme(const QString &scheme)
{
    return scheme == QLatin1String("sftp") || scheme == QLatin1String("smb") || scheme == QLatin1String("webdav")
        || scheme == QLatin1String("webdavs") || scheme == QLatin1String("ftp");
}

std::optional<Options> parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--identity") && hasValue)
            options.identity = arguments.at(++i);
        else if (argument == QLatin1String("--ca") && hasValue)
            options.caFile = arguments.at(++i);
        else if (argument == QLatin1String("--sftp") && hasValue)
            options.sftp = arguments.at(++i);
        else if (argument == QLatin1String("--ssh") && hasValue)
            options.ssh = arguments.at(++i);
        else if (argument == QLatin1String("--gio") && hasValue)
            options.gio = arguments.at(++i);
        else if (argument == QLatin1String("--repeat") && hasValue)
            options.repeat = std::max(1, arguments.at(++i).toInt());
        else if (argument == QLatin1String("--host") && hasValue)
            options.host = arguments.at(++i);
        else if (argument == QLatin1String("--user") && hasValue)
            options.user = arguments.at(++i);
        else if (argument == QLatin1String("--tls"))
            options.tls = true;
        else if (argument == QLatin1String("--no-master"))
            options.master = false;
        else if (!argument.startsWith(QLatin1Char('-')) && options.url.isEmpty())
            options.url = QUrl(argument);
        else
            return std::nullopt;
    }
    if (!knownScheme(options.url.scheme()) || (options.url.host().isEmpty() && !options.host))
        return std::nullopt;
    return options;
}

QString loginName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString userOf(const Options &options)
{
    if (options.user)
        return *options.user;
    return options.url.userName().isEmpty() ? loginName() : options.url.userName();
}

QString hostOf(const Options &options)
{
    return options.host.value_or(options.url.host());
}

QString pathOf(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QString hostAndPort(const Options &options)
{
    const int port = options.url.port();
    return port > 0 ? hostOf(options) + QLatin1Char(':') + QString::number(port) : hostOf(options);
}

// The location driver of the URL's kind, and the remote path to list through it.
struct Target
{
    std::shared_ptr<RemoteAdapterDriver> driver;
    QString path;
};

Target sftpTarget(const Options &options)
{
    SFTPDriverConfig config;
    config.useControlMaster = options.master;
    const SFTPCredentials credentials(hostOf(options), options.url.port(22), userOf(options), options.identity);
    auto sftp = SFTPDriver::create(credentials, config, options.sftp, options.ssh);
    return {std::make_shared<SFTPFilesystemDriver>(QUuid::createUuid(), std::move(sftp)), pathOf(options.url)};
}

// smb://USER@HOST[:PORT]/SHARE/PATH: the first segment is the share.
Target smbTarget(const Options &options)
{
    const QString path = pathOf(options.url);
    const qsizetype slash = path.indexOf(QLatin1Char('/'), 1);
    const QString share = path.mid(1, slash < 0 ? -1 : slash - 1);
    const SMBCredentials credentials(hostAndPort(options), share, userOf(options),
                                     qEnvironmentVariable("PELK_BENCH_PASSWORD"), std::nullopt);
    auto smb = SMBDriver::create(credentials, SMBDriverConfig::defaultConfig(), options.gio, options.gio);
    return {std::make_shared<SMBFilesystemDriver>(QUuid::createUuid(), std::move(smb)),
            slash < 0 ? QStringLiteral("/") : path.mid(slash)};
}

QUrl webDAVBase(const Options &options)
{
    const QUrl &url = options.url;
    QUrl base;
    base.setScheme(url.scheme() == QLatin1String("webdavs") ? QStringLiteral("https") : QStringLiteral("http"));
    base.setHost(hostOf(options));
    base.setPort(url.port());
    base.setPath(QStringLiteral("/"));
    return base;
}

Target webDAVTarget(const Options &options)
{
    if (options.caFile) {
        // The test servers' own authority, trusted in addition to the system's: still checked.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(*options.caFile));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    const WebDAVCredentials credentials{webDAVBase(options), options.user.value_or(options.url.userName()),
                                        qEnvironmentVariable("PELK_BENCH_PASSWORD")};
    auto webdav = std::make_shared<WebDAVDriver>(credentials, nullptr);
    return {std::make_shared<WebDAVFilesystemDriver>(QUuid::createUuid(), std::move(webdav)), pathOf(options.url)};
}

Target ftpTarget(const Options &options)
{
    FTPCredentials credentials;
    credentials.host = hostOf(options);
    credentials.port = options.url.port(21);
    credentials.user = userOf(options);
    credentials.password = qEnvironmentVariable("PELK_BENCH_PASSWORD");
    credentials.useTLS = options.tls;
    FTPDriverConfig config;
    if (options.caFile)
        config.caCertificateFile = *options.caFile;
    auto ftp = FTPDriver::create(credentials, config);
    return {std::make_shared<FTPFilesystemDriver>(QUuid::createUuid(), std::move(ftp)), pathOf(options.url)};
}

Target targetFor(const Options &options)
{
    if (options.url.scheme() == QLatin1String("ftp"))
        return ftpTarget(options);
    if (options.url.scheme() == QLatin1String("sftp"))
        return sftpTarget(options);
    if (options.url.scheme() == QLatin1String("smb"))
        return smbTarget(options);
    return webDAVTarget(options);
}

// The same listing by the kind's own tool, connecting afresh each time, as a person would
// type it. The password goes on standard input or into the environment, never the command line.
RemoteToolRequest outsideTool(const Options &options)
{
    RemoteToolRequest request;
    const QUrl &url = options.url;
    const QString password = qEnvironmentVariable("PELK_BENCH_PASSWORD");
    if (url.scheme() == QLatin1String("sftp")) {
        request.tool = options.sftp;
        request.arguments = {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-"), QStringLiteral("-P"),
                             QString::number(url.port(22)), QStringLiteral("-o"), QStringLiteral("BatchMode=yes")};
        if (options.identity)
            request.arguments << QStringLiteral("-i") << *options.identity;
        request.arguments << QStringLiteral("--") << userOf(options) + QLatin1Char('@') + hostOf(options);
        request.standardInput = "ls -la \"" + pathOf(url).toUtf8() + "\"\n";
    } else if (url.scheme() == QLatin1String("smb")) {
        const QString path = pathOf(url);
        const qsizetype slash = path.indexOf(QLatin1Char('/'), 1);
        const QString share = path.mid(1, slash < 0 ? -1 : slash - 1);
        const QString inside = slash < 0 ? QStringLiteral("/") : path.mid(slash);
        request.tool = QStringLiteral("/usr/bin/smbclient");
        request.arguments = {QStringLiteral("//") + hostOf(options) + QLatin1Char('/') + share,
                             QStringLiteral("-p"), QString::number(url.port(445)), QStringLiteral("-U"), userOf(options),
                             QStringLiteral("-c"),
                             inside == QLatin1String("/") ? QStringLiteral("ls") : QStringLiteral("ls \"") + inside + QStringLiteral("/*\"")};
        request.environment.insert(QStringLiteral("PASSWD"), password);
    } else if (url.scheme() == QLatin1String("ftp")) {
        QUrl folder;
        folder.setScheme(QStringLiteral("ftp"));
        folder.setHost(hostOf(options));
        folder.setPort(url.port(21));
        folder.setPath(pathOf(url).endsWith(QLatin1Char('/')) ? pathOf(url) : pathOf(url) + QLatin1Char('/'));
        request.tool = QStringLiteral("/usr/bin/curl");
        request.arguments = {QStringLiteral("--disable"), QStringLiteral("-sS"), QStringLiteral("-K"), QStringLiteral("-")};
        // What a listing asks of the server: LIST, then NLST of the same folder over the same
        // connection (the names the long lines are read against).
        QByteArray common = "user = " + FTPDriver::configString(userOf(options) + QLatin1Char(':') + password) + '\n';
        if (options.tls)
            common += "ssl-reqd\n";
        if (options.caFile)
            common += "cacert = " + FTPDriver::configString(*options.caFile) + '\n';
        common += "output = \"/dev/null\"\nurl = " + FTPDriver::configString(folder.toString(QUrl::FullyEncoded)) + '\n';
        request.standardInput = common + "next\nlist-only\n" + common;
    } else {
        QUrl folder = webDAVBase(options);
        folder.setPath(pathOf(url));
        request.tool = QStringLiteral("/usr/bin/curl");
        request.arguments = {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                             QStringLiteral("-X"), QStringLiteral("PROPFIND"), QStringLiteral("-H"),
                             QStringLiteral("Depth: 1"), QStringLiteral("-K"), QStringLiteral("-")};
        if (options.caFile)
            request.arguments << QStringLiteral("--cacert") << *options.caFile;
        request.arguments << folder.toString(QUrl::FullyEncoded);
        request.standardInput =
            "user = " + FTPDriver::configString(options.user.value_or(url.userName()) + QLatin1Char(':') + password) + '\n';
    }
    return request;
}

// One listing through the stream a pane reads; the number of entries, hidden ones included.
QCoro::Task<qsizetype> listOnce(std::shared_ptr<FilesystemDriver> driver, QUrl folder)
{
    ListingOptions options;
    options.showHidden = true;
    ListingStream stream = driver->list(folder, options);
    qsizetype count = 0;
    for (;;) {
        QCoro::Task<std::optional<ListingEvent>> next = stream.next();
        std::optional<ListingEvent> event = co_await next;
        if (!event)
            break;
        if (event->kind == ListingEvent::Kind::failed)
            std::rethrow_exception(event->error);
        if (event->kind == ListingEvent::Kind::complete)
            count = event->entries.size();
    }
    co_return count;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1.
qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 median(QList<qint64> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? 0 : times.at(times.size() / 2);
}

// One run of the outside tool: its time, or -1 when it failed.
qint64 timeOutsideTool(const RemoteToolRequest &request)
{
    QElapsedTimer clock;
    clock.start();
    const RemoteToolResult result = RemoteToolRunner::runSync(request);
    const qint64 took = clock.elapsed();
    if (!result.succeeded()) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(request.tool), qPrintable(result.errorText().left(300)));
        return -1;
    }
    return took;
}

QCoro::Task<> endConnection(std::shared_ptr<FilesystemDriver> driver)
{
    QCoro::Task<> ending = driver->disconnect();
    co_await std::move(ending);
}

int remoteList(const QStringList &arguments)
{
    const std::optional<Options> options = parse(arguments);
    if (!options) {
        std::fprintf(stderr, "usage: pelk-bench remote-list sftp://[USER@]HOST[:PORT]/PATH | smb://USER@HOST[:PORT]/SHARE/PATH"
                             " | ftp://USER@HOST[:PORT]/PATH"
                             " | webdav[s]://USER@HOST[:PORT]/PATH [--identity FILE] [--ca FILE] [--tls] [--repeat N] "
                             "[--no-master] [--sftp PATH] [--ssh PATH] [--gio PATH] [--host TEXT] [--user TEXT]\n");
        return 2;
    }
    const Target target = targetFor(*options);
    const QUrl folder = target.driver->locationURL(target.path);
    const FilesystemDrivers::Registration registration = FilesystemDrivers::shared().registerConnection(
        target.driver->scheme(), target.driver->connectionID(), target.driver);
    const std::shared_ptr<FilesystemDriver> driver = FilesystemDrivers::shared().driverFor(folder);

    qsizetype count = 0;
    const qint64 residentBefore = statusKiB("VmRSS:");
    try {
        QElapsedTimer clock;
        clock.start();
        count = blockingWait(listOnce(driver, folder));
        const qint64 first = clock.elapsed();
        // The later listings alternate with runs of the outside tool, so that both meet the same
        // load on a busy machine.
        const RemoteToolRequest outsideRequest = outsideTool(*options);
        QList<qint64> later;
        QList<qint64> outside;
        bool outsideFailed = false;
        for (int i = 0; i < options->repeat; ++i) {
            if (i > 0) {
                clock.restart();
                blockingWait(listOnce(driver, folder));
                later << clock.elapsed();
            }
            if (!outsideFailed) {
                const qint64 took = timeOutsideTool(outsideRequest);
                outsideFailed = took < 0;
                if (!outsideFailed)
                    outside << took;
            }
        }
        std::fprintf(stderr, "first listing: %lld ms (connects)\n", qint64(first));
        if (!later.isEmpty())
            std::fprintf(stderr, "later listings: median %lld ms, best %lld ms of %lld\n", median(later),
                         *std::min_element(later.cbegin(), later.cend()), qint64(later.size()));
        std::fprintf(stderr, "peak memory: %lld MiB (%lld MiB before the first listing)\n", statusKiB("VmHWM:") / 1024,
                     residentBefore / 1024);
        if (!outsideFailed) {
            std::fprintf(stderr, "%s on its own: median %lld ms of %lld, taking turns with the listings\n",
                         qPrintable(outsideRequest.tool), median(outside), qint64(outside.size()));
            if (!later.isEmpty() && median(outside) > 0)
                std::fprintf(stderr, "later listings / %s: %.2f\n", qPrintable(QFileInfo(outsideRequest.tool).fileName()),
                             double(median(later)) / double(median(outside)));
        }
        blockingWait(endConnection(driver));
    } catch (const PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        blockingWait(endConnection(driver));
        return 1;
    }
    std::printf("%lld\n", qint64(count));
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(remoteList, "remote-list",
                   "sftp://[USER@]HOST[:PORT]/PATH | smb://USER@HOST[:PORT]/SHARE/PATH | webdav[s]://USER@HOST[:PORT]/PATH "
                   "| ftp://USER@HOST[:PORT]/PATH [--tls] "
                   "[--identity FILE] [--ca FILE] [--repeat N] [--no-master] [--sftp PATH] [--ssh PATH] [--gio PATH] "
                   "[--host TEXT] [--user TEXT]",
                   remoteList)
