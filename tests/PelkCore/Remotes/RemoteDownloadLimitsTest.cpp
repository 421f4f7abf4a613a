// What a download may write, whatever the server says: a file listed without a size arrives
// whole, and one whose size no one gives, sent without end, is held to the room on the disk it
// goes to (a small one here, made in a helper's own mount namespace) instead of filling it.
#include "FTP/ScriptedFtpServer.h"
#include "ScriptedHttpServer.h"
#include "RemoteTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/Cloud/GoogleDriveDriver.h"
#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"

#include <QDir>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

using Answer = ScriptedHttpServer::Answer;
using Request = ScriptedHttpServer::Request;

std::shared_ptr<WebDAVDriver> webdav(const QString &address)
{
    return std::make_shared<WebDAVDriver>(WebDAVCredentials{QUrl(address + QStringLiteral("/dav/")), QStringLiteral("ann"),
                                                            QStringLiteral("pw")},
                                          nullptr);
}

std::shared_ptr<S3Driver> s3(const QString &address)
{
    const S3Credentials credentials{QUrl(address), "AK", "SK", "us-east-1", std::nullopt, true};
    return std::make_shared<S3Driver>(credentials, nullptr);
}

std::shared_ptr<FTPDriver> ftp(int port)
{
    return FTPDriver::create(ScriptedFtpServer::loginAt(port));
}

GoogleDriveDriver drive(const QString &address)
{
    const OAuthTokens tokens{QStringLiteral("token"), QString(), QDateTime::currentDateTimeUtc().addSecs(3600)};
    return GoogleDriveDriver(tokens, QUrl(address));
}

// One download by the kind named ("webdav", "s3", "ftp", "drive") from the peer at `address`
// (a URL, or an FTP port), of the file "file.bin", to `local`.
void downloadThrough(const QString &kind, const QString &address, const QString &local)
{
    if (kind == QLatin1String("webdav")) {
        blockingWait(webdav(address)->download(QStringLiteral("file.bin"), local));
    } else if (kind == QLatin1String("s3")) {
        blockingWait(s3(address)->downloadObject(QStringLiteral("b"), QStringLiteral("file.bin"), local));
    } else if (kind == QLatin1String("ftp")) {
        blockingWait(ftp(address.toInt())->download(QStringLiteral("/file.bin"), local));
    } else {
        const GoogleDriveDriver driver = drive(address);
        blockingWait(driver.download(QStringLiteral("file.bin"), local));
    }
}

// A peer that gives no size for the file (a refused PROPFIND, a HEAD that finds nothing), then
// sends it without end and without a length.
Answer sizelessAndEndless(const Request &request)
{
    if (request.method == "PROPFIND")
        return Answer{403};
    if (request.method == "HEAD")
        return Answer{404};
    Answer answer{200, {}, "file"};
    answer.endless = QByteArray(64 * 1024, 'x');
    return answer;
}

} // namespace

// One download reported (reportDownload): ARGS are the kind, the peer's address and the local path.
PELK_TEST_HELPER(remoteDownloadReported)
{
    return reportDownload([&] { downloadThrough(arguments.value(0), arguments.value(1), arguments.value(2)); });
}

class RemoteDownloadLimitsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A listing or a HEAD without the file's size says nothing of how large it is: the file is
    // fetched whole, never cut at some size of our choosing.
    void aFileListedWithoutASizeArrivesWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("WebDAV") << "webdav";
        QTest::newRow("S3") << "s3";
    }
    void aFileListedWithoutASizeArrivesWhole()
    {
        QFETCH(QString, kind);
        const QByteArray large = randomBytes(3 << 20);
        ScriptedHttpServer server([&large](const Request &request) {
            if (request.method == "PROPFIND")
                return Answer{207, {}, "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/file.bin</D:href><D:propstat>"
                                       "<D:prop><D:resourcetype/></D:prop></D:propstat></D:response></D:multistatus>"};
            if (request.method == "HEAD") {
                Answer head{200, {{"ETag", "\"e\""}}};
                head.noContentLength = true;
                return head;
            }
            return Answer{200, {}, large};
        });
        TempTree local;
        try {
            downloadThrough(kind, server.url().toString(QUrl::StripTrailingSlash), local.path(QStringLiteral("file.bin")));
        } catch (const PelkError &error) {
            QFAIL(qPrintable(QStringLiteral("the download failed: ") + error.message()));
        }
        QCOMPARE(contents(local.path(QStringLiteral("file.bin"))), large);
    }

    void aFileOfNoSizeIsHeldToTheRoomOnTheDisk_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("WebDAV") << "webdav";
        QTest::newRow("S3") << "s3";
        QTest::newRow("FTP") << "ftp";
        QTest::newRow("Google Drive") << "drive";
    }
    void aFileOfNoSizeIsHeldToTheRoomOnTheDisk()
    {
        QFETCH(QString, kind);
        ScriptedHttpServer http(sizelessAndEndless);
        ScriptedFtpServer files({}, {});
        files.endlessFile = QByteArray(64 * 1024, 'x');
        const QString address = kind == QLatin1String("ftp") ? QString::number(files.port())
                                                             : http.url().toString(QUrl::StripTrailingSlash);
        TempTree local;
        const QString volume = local.makeDir(QStringLiteral("small"));
        const SmallVolumeRun run = runOnSmallVolume(volume, 16, QStringLiteral("remoteDownloadReported"),
                                                    {kind, address, volume + QStringLiteral("/file.bin")});
        if (!run.mounted)
            QSKIP("this machine gives a test no mount namespace of its own, for a small disk");
        QCOMPARE(run.report, QByteArray("pastFreeSpace"));
    }
};

PELK_TEST_CLASS(RemoteDownloadLimitsTest)
#include "RemoteDownloadLimitsTest.moc"
