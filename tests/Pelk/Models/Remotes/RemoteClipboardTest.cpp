#include "TempTree.h"
#include "TestRegistry.h"

#include "Models/FileActions/FilePasteboard.h"
#include "Models/Remotes/RemoteAddress.h"
#include "Models/Remotes/RemoteSession.h"
#include "Views/ContextMenu/FileContextMenu.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace Pelk;

namespace {

Connection sftpBox()
{
    Connection c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("Box");
    c.kind = ConnectionKind::sftp;
    c.sftpHost = QStringLiteral("example.org");
    c.sftpUser = QStringLiteral("ada");
    c.sftpPort = 2222;
    return c;
}

} // namespace

// Items of a remote tab on the desktop's clipboard: their addresses as other programs name
// them, never Pelk's own location URLs, and Pelk's paste still knows them for what they are.
class RemoteClipboardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    void addresses_data()
    {
        QTest::addColumn<Connection>("connection");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address"); // empty: none

        Connection sftp = sftpBox();
        QTest::newRow("sftp, own port") << sftp << "/home/ada/notes.txt" << "sftp://ada@example.org:2222/home/ada/notes.txt";
        sftp.sftpPort = 22;
        QTest::newRow("sftp, usual port") << sftp << "/home/ada/notes.txt" << "sftp://ada@example.org/home/ada/notes.txt";
        Connection aliased = sftp;
        aliased.sftpHostAlias = QStringLiteral("inner");
        // A host of the SSH configuration: a program given the address goes its way too.
        QTest::newRow("sftp, a host of the SSH configuration") << aliased << "/home/ada/notes.txt" << "sftp://inner/home/ada/notes.txt";
        sftp.sftpHost.reset();
        QTest::newRow("sftp without a host") << sftp << "/x" << "";

        Connection ftp;
        ftp.kind = ConnectionKind::ftp;
        ftp.ftpHost = QStringLiteral("ftp.example.org");
        ftp.ftpUser = QStringLiteral("ada");
        ftp.ftpUseTLS = true;
        QTest::newRow("ftp over TLS") << ftp << "/pub/a.txt" << "ftps://ada@ftp.example.org/pub/a.txt";

        Connection s3;
        s3.kind = ConnectionKind::s3;
        s3.s3Endpoint = QStringLiteral("https://s3.example.org");
        QTest::newRow("s3, the buckets listed") << s3 << "/logs/2024/a.log" << "s3://logs/2024/a.log";
        QTest::newRow("s3, the list of buckets") << s3 << "/" << "";
        s3.s3Bucket = QStringLiteral("logs");
        QTest::newRow("s3, one bucket") << s3 << "/2024/a.log" << "s3://logs/2024/a.log";
        QTest::newRow("s3, the bucket itself") << s3 << "/" << "s3://logs";

        Connection dav;
        dav.kind = ConnectionKind::webdav;
        dav.webdavBaseURL = QStringLiteral("https://dav.example.org/remote.php/dav/");
        QTest::newRow("webdav") << dav << "/Documents/a.txt" << "https://dav.example.org/remote.php/dav/Documents/a.txt";
        dav.webdavBaseURL = QStringLiteral("https://ada:secret@dav.example.org/dav");
        QTest::newRow("webdav, a password in the address") << dav << "/a.txt" << "https://dav.example.org/dav/a.txt";

        Connection smb;
        smb.kind = ConnectionKind::smb;
        smb.smbHost = QStringLiteral("nas");
        smb.smbShare = QStringLiteral("media");
        smb.smbUser = QStringLiteral("ada");
        QTest::newRow("smb") << smb << "/films/a.mkv" << "smb://ada@nas/media/films/a.mkv";

        Connection drive;
        drive.kind = ConnectionKind::googleDrive;
        QTest::newRow("a cloud drive") << drive << "/a.txt" << "";
    }
    void addresses()
    {
        QFETCH(Connection, connection);
        QFETCH(QString, path);
        QFETCH(QString, address);
        const std::optional<QUrl> made = RemoteAddress::of(connection, path);
        QCOMPARE(made ? made->toString() : QString(), address);
    }

    // Copy in a remote tab: the addresses as text, no URL list a file manager would try to
    // fetch; Paste stays offered here and says why it takes none of them, into a local folder
    // and into a remote one alike.
    void copiedRemoteItemsAreAddresses()
    {
        const Connection box = sftpBox();
        RemoteSession session(box);
        const QList<QUrl> items{session.url(QStringLiteral("/home/ada/a.txt")), session.url(QStringLiteral("/home/ada/b c.txt"))};
        FileContextMenu::copy(items, &session);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("sftp://ada@example.org:2222/home/ada/a.txt\nsftp://ada@example.org:2222/home/ada/b c.txt"));
        QVERIFY(!data->text().contains(QLatin1String("pelk-")));
        QVERIFY(!data->hasUrls());
        QVERIFY(FilePasteboard::canPaste(data));
        QVERIFY(FilePasteboard::holdsRemoteItems(data));
        QVERIFY(FilePasteboard::pastedFiles(data).isEmpty());

        PelkTest::TempTree tree;
        tree.makeDir(QStringLiteral("local"));
        QCOMPARE(FileContextMenu::paste(tree.url(QStringLiteral("local"))), std::optional(FileContextMenu::remoteItemsMessage()));
        QCOMPARE(QDir(tree.path(QStringLiteral("local"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
        QCOMPARE(FileContextMenu::paste(session.url(QStringLiteral("/home/ada"))), std::optional(FileContextMenu::remoteFolderMessage()));

        // A cut says the same; without its session an item is named by its remote path.
        FileContextMenu::cut({items.first()});
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->text(), QStringLiteral("/home/ada/a.txt"));
        QCOMPARE(FileContextMenu::paste(tree.url(QStringLiteral("local"))), std::optional(FileContextMenu::remoteItemsMessage()));

        // Local items are files on the clipboard as ever.
        const QString local = tree.makeFile(QStringLiteral("here.txt"), "x");
        FileContextMenu::copy({QUrl::fromLocalFile(local)}, &session);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(local)});
        QVERIFY(!FilePasteboard::holdsRemoteItems(QGuiApplication::clipboard()->mimeData()));
    }
};

PELK_TEST_CLASS(RemoteClipboardTest)
#include "RemoteClipboardTest.moc"
