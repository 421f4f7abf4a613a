// pelk-bench remote-list URL [--identity FILE] [--sftp PATH] [--ssh PATH] [--repeat N]
// [--no-master]: lists a remote folder through the location driver of its kind, the way a
// remote tab does, and prints the entry count as its last line. Before it: the first listing
// (which starts the shared connection) and the later ones (which reuse it).
// URL: sftp://[USER@]HOST[:PORT]/PATH; the driver is built from its user, host and port.
// ftp://USER@HOST[:PORT]/PATH lists through the FTP driver (one curl run a listing), the
// password from $PELK_FTP_PASSWORD, never from the command line; --tls asks for explicit TLS,
// --cacert FILE names the CA that vouches for the server.
#include "BenchRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"

#include <QElapsedTimer>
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
    QString sftp = QStringLiteral("/usr/bin/sftp");
    QString ssh = QStringLiteral("/usr/bin/ssh");
    int repeat = 5;
    bool master = true;
    bool tls = false;
    std::optional<QString> caFile;
};

std::optional<Options> parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--identity") && hasValue)
            options.identity = arguments.at(++i);
        else if (argument == QLatin1String("--sftp") && hasValue)
            options.sftp = arguments.at(++i);
        else if (argument == QLatin1String("--ssh") && hasValue)
            options.ssh = arguments.at(++i);
        else if (argument == QLatin1String("--repeat") && hasValue)
            options.repeat = std::max(1, arguments.at(++i).toInt());
        else if (argument == QLatin1String("--no-master"))
            options.master = false;
        else if (argument == QLatin1String("--tls"))
            options.tls = true;
        else if (argument == QLatin1String("--cacert") && hasValue)
            options.caFile = arguments.at(++i);
        else if (!argument.startsWith(QLatin1Char('-')) && options.url.isEmpty())
            options.url = QUrl(argument);
        else
            return std::nullopt;
    }
    const QString scheme = options.url.scheme();
    if ((scheme != QLatin1String("sftp") && scheme != QLatin1String("ftp")) || options.url.host().isEmpty())
        return std::nullopt;
    return options;
}

QString loginName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// One listing through the driver's stream; the number of entries, hidden ones included.
QCoro::Task<qsizetype> listOnce(FilesystemDriver *driver, QUrl folder)
{
    ListingOptions options;
    options.showHidden = true;
    ListingStream stream = driver->list(folder, options);
    qsizetype count = 0;
    while (std::optional<ListingEvent> event = co_await stream.next()) {
        if (event->kind == ListingEvent::Kind::failed)
            std::rethrow_exception(event->error);
        if (event->kind == ListingEvent::Kind::complete)
            count = event->entries.size();
    }
    co_return count;
}

std::unique_ptr<RemoteAdapterDriver> makeDriver(const Options &options, const QString &user)
{
    if (options.url.scheme() == QLatin1String("ftp")) {
        FTPCredentials credentials;
        credentials.host = options.url.host();
        credentials.port = options.url.port(21);
        credentials.user = user;
        credentials.password = qEnvironmentVariable("PELK_FTP_PASSWORD");
        credentials.useTLS = options.tls;
        FTPDriverConfig config;
        config.caCertificateFile = options.caFile;
        return std::make_unique<FTPFilesystemDriver>(QUuid::createUuid(), FTPDriver::create(credentials, config));
    }
    SFTPDriverConfig config;
    config.useControlMaster = options.master;
    const SFTPCredentials credentials(options.url.host(), options.url.port(22), user, options.identity);
    const std::shared_ptr<SFTPDriver> sftp = SFTPDriver::create(credentials, config, options.sftp, options.ssh);
    return std::make_unique<SFTPFilesystemDriver>(QUuid::createUuid(), sftp);
}

int remoteList(const QStringList &arguments)
{
    const std::optional<Options> options = parse(arguments);
    if (!options) {
        std::fprintf(stderr, "usage: pelk-bench remote-list sftp://[USER@]HOST[:PORT]/PATH [--identity FILE] "
                             "[--sftp PATH] [--ssh PATH] [--repeat N] [--no-master]\n"
                             "       pelk-bench remote-list ftp://USER@HOST[:PORT]/PATH [--tls] [--cacert FILE] "
                             "[--repeat N]  (password in $PELK_FTP_PASSWORD)\n");
        return 2;
    }
    const QString user = options->url.userName().isEmpty() ? loginName() : options->url.userName();
    const std::unique_ptr<RemoteAdapterDriver> remote = makeDriver(*options, user);
    RemoteAdapterDriver &driver = *remote;
    const QString path = options->url.path().isEmpty() ? QStringLiteral("/") : options->url.path();
    const QUrl folder = driver.locationURL(path);

    qsizetype count = 0;
    try {
        QElapsedTimer clock;
        clock.start();
        count = blockingWait(listOnce(&driver, folder));
        const qint64 first = clock.elapsed();
        QList<qint64> later;
        for (int i = 1; i < options->repeat; ++i) {
            clock.restart();
            blockingWait(listOnce(&driver, folder));
            later << clock.elapsed();
        }
        std::sort(later.begin(), later.end());
        std::fprintf(stderr, "first listing: %lld ms (%s)\n", qint64(first),
                     options->url.scheme() == QLatin1String("ftp") ? "one curl run"
                     : options->master                             ? "starts the shared connection"
                                                                   : "own connection");
        if (!later.isEmpty())
            std::fprintf(stderr, "later listings: median %lld ms, best %lld ms of %lld\n",
                         qint64(later.at(later.size() / 2)), qint64(later.first()), qint64(later.size()));
        blockingWait(driver.disconnect());
    } catch (const PelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        blockingWait(driver.disconnect());
        return 1;
    }
    std::printf("%lld\n", qint64(count));
    return 0;
}

} // namespace

PELK_BENCH_COMMAND(remoteList, "remote-list",
                   "sftp://[USER@]HOST[:PORT]/PATH [--identity FILE] [--sftp PATH] [--ssh PATH] [--repeat N] [--no-master] | "
                   "ftp://USER@HOST[:PORT]/PATH [--tls] [--cacert FILE] [--repeat N]",
                   remoteList)
