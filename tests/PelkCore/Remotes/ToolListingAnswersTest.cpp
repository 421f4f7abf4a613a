// What the tool kinds (FTP through curl, SFTP through its subsystem or the sftp tool) make of a
// listing no real folder gives on demand: more names than a listing may hold, one name given
// twice, a folder the server refuses to read. A scripted FTP peer and a scripted sftp
// subsystem in front of OpenSSH's own (SFTP/data/lying-sftp-server.py) give them.
#include "FTP/ScriptedFtpServer.h"
#include "SFTP/SSHServer.h"
#include "BoundedHelperRun.h"
#include "RemoteTestSupport.h"
#include "SourceRoot.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemDriver.h"
#include "Platform/BlockingWait.h"
#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"
#include "Remotes/RemoteListingLimitError.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"

#include <QDir>
#include <QTest>

#include <cstdio>

using namespace Pelk;
using namespace PelkTest;

namespace {

// The names past the limit a crowded folder lists.
constexpr int kCrowd = 300000;

// The location driver of the kind ("FTP", "SFTP" through the subsystem, "SFTP tool" through
// the sftp tool alone), as a pane lists through it. SFTP's `server` arguments: port, user,
// identity file, sftp, ssh.
std::shared_ptr<FilesystemDriver> locationOf(const QString &kind, const QStringList &server)
{
    if (kind == QLatin1String("FTP")) {
        const FTPCredentials login = ScriptedFtpServer::loginAt(server.value(0).toInt());
        return std::make_shared<FTPFilesystemDriver>(QUuid::createUuid(), FTPDriver::create(login));
    }
    SFTPDriverConfig config;
    config.useControlMaster = false; // nothing outlives a helper that lists
    // A crowded folder's listing through a loaded machine may take longer than the product's
    // minute; what is tested is where it stops, so its limit is as long as the helper may run.
    config.metadataTimeout = 240;
    config.useSubsystem = kind == QLatin1String("SFTP");
    const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), server.value(0).toInt(), server.value(1), server.value(2));
    return std::make_shared<SFTPFilesystemDriver>(QUuid::createUuid(),
                                                  SFTPDriver::create(credentials, config, server.value(3), server.value(4)));
}

// The rows' names of the folder, or the failure's sentence.
struct Listed
{
    QStringList names;
    QString failure;
};

Listed listThrough(FilesystemDriver &driver, const QString &folder)
{
    ListingOptions options;
    options.showHidden = true;
    const QUrl url = dynamic_cast<RemoteAdapterDriver &>(driver).locationURL(folder);
    ListingStream stream = driver.list(url, options);
    Listed listed;
    while (const std::optional<ListingEvent> event = blockingWait(stream.next())) {
        if (event->kind == ListingEvent::Kind::failed)
            listed.failure = event->errorMessage();
        if (event->kind == ListingEvent::Kind::complete) {
            for (const FileEntry &entry : event->entries)
                listed.names << entry.name();
        }
    }
    return listed;
}

// `count` bare names, one a line, as LIST and NLST give them.
QByteArray bareNames(int count)
{
    QByteArray names;
    names.reserve(count * 10);
    for (int i = 1; i <= count; ++i)
        names += "n" + QByteArray::number(i).rightJustified(7, '0') + "\r\n";
    return names;
}

} // namespace

// Lists a folder (ARGS: the kind, the folder, then the server's arguments, see locationOf) and
// prints how many rows it gave, the failure's sentence, and how far the memory grew meanwhile.
PELK_TEST_HELPER(listToolFolder)
{
    const std::shared_ptr<FilesystemDriver> driver = locationOf(arguments.value(0), arguments.mid(2));
    Listed listed;
    const qint64 grew = peakGrowth([&] { listed = listThrough(*driver, arguments.value(1)); });
    std::printf("entries %lld\ngrew %lld\nerror %s\n", qint64(listed.names.size()), grew, qPrintable(listed.failure));
    return 0;
}

class ToolListingAnswersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

    // What a listing may cost above idle, however many names the server sends.
    static constexpr qint64 bound = qint64(160) << 20;

    QStringList sftpServer() const
    {
        return {QString::number(m_server->port()), m_server->user(), m_server->identityFile(), m_server->sftpPath(),
                m_server->sshPath()};
    }
    QString files(const QString &relative) const { return m_server->files() + QLatin1Char('/') + relative; }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        m_server->setSftpSubsystem(QStringLiteral("/usr/bin/python3 ")
                                   + testsPath(QStringLiteral("PelkCore/Remotes/SFTP/data/lying-sftp-server.py")));
        QString why;
        const bool started = m_server->start(&why);
        QVERIFY2(started, qPrintable(QStringLiteral("the OpenSSH server did not start: ") + why));
        for (const QString &folder : {QStringLiteral("crowded-%1").arg(kCrowd), QStringLiteral("twice"), QStringLiteral("unreadable")})
            QVERIFY(QDir().mkpath(files(folder)));
        for (const QString &file : {QStringLiteral("twice/a"), QStringLiteral("twice/b"), QStringLiteral("unreadable/secret")})
            write(files(file), "x");
    }

    void cleanupTestCase() { m_server.reset(); }

    // More names than a listing may hold (250,000), all of them bare: the listing stops reading
    // at the limit and fails with the sentence every kind gives, holding a bounded part of it.
    void aFolderPastTheLimitEndsWithTheSentence_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FTP") << "FTP";
        QTest::newRow("SFTP") << "SFTP";
        QTest::newRow("SFTP tool") << "SFTP tool";
    }
    void aFolderPastTheLimitEndsWithTheSentence()
    {
        QFETCH(QString, kind);
        const QByteArray names = bareNames(kCrowd);
        ScriptedFtpServer peer(names, names);
        const QStringList server = kind == QLatin1String("FTP") ? QStringList{QString::number(peer.port())} : sftpServer();
        const QString folder = kind == QLatin1String("FTP") ? QStringLiteral("/pub") : files(QStringLiteral("crowded-%1").arg(kCrowd));
        const HelperListing outcome = runBoundedHelper(QStringLiteral("listToolFolder"), QStringList{kind, folder} + server, bound);
        QCOMPARE(outcome.error, RemoteListingLimitError().message());
        QCOMPARE(outcome.entries, 0);
        QVERIFY(outcome.grew >= 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // a sanitizer's shadow (and quarantine) would count as ours
        QVERIFY2(outcome.grew < bound, qPrintable(QString::number(outcome.grew >> 20) + QStringLiteral(" MiB")));
#endif
    }

    // A server that names an entry twice gives one row of it, as a WebDAV listing that names a
    // path twice does, however it is listed.
    void anEntryNamedTwiceIsOneRow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("bare");
        QTest::newRow("FTP, long lines") << "FTP" << false;
        QTest::newRow("FTP, bare names") << "FTP" << true;
        QTest::newRow("SFTP") << "SFTP" << false;
        QTest::newRow("SFTP tool") << "SFTP tool" << false;
    }
    void anEntryNamedTwiceIsOneRow()
    {
        QFETCH(QString, kind);
        QFETCH(bool, bare);
        QByteArray list;
        QByteArray nlst;
        for (const QByteArray &name : {QByteArray("a"), QByteArray("a"), QByteArray("b"), QByteArray("b")}) {
            list += (bare ? QByteArray() : QByteArray("-rw-r--r--    1 0        0               1 Jan 01  2020 ")) + name + "\r\n";
            nlst += name + "\r\n";
        }
        ScriptedFtpServer peer(list, nlst);
        const bool ftp = kind == QLatin1String("FTP");
        const std::shared_ptr<FilesystemDriver> driver = locationOf(kind, ftp ? QStringList{QString::number(peer.port())} : sftpServer());
        const Listed listed = listThrough(*driver, ftp ? QStringLiteral("/pub") : files(QStringLiteral("twice")));
        QCOMPARE(listed.failure, QString());
        QStringList names = listed.names;
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    // A folder the server refuses to read fails with the refusal, whichever way it is read: the
    // sftp tool says so only on its error output and lists it as empty.
    void aFolderTheServerWillNotReadIsNoEmptyFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("SFTP") << "SFTP";
        QTest::newRow("SFTP tool") << "SFTP tool";
    }
    void aFolderTheServerWillNotReadIsNoEmptyFolder()
    {
        QFETCH(QString, kind);
        const std::shared_ptr<FilesystemDriver> driver = locationOf(kind, sftpServer());
        const QString folder = files(QStringLiteral("unreadable"));
        const Listed listed = listThrough(*driver, folder);
        QCOMPARE(listed.names, QStringList());
        QCOMPARE(listed.failure, SFTPError::permissionDenied(folder).message());
    }
};

PELK_TEST_CLASS(ToolListingAnswersTest)
#include "ToolListingAnswersTest.moc"
