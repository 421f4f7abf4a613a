// Names that are not UTF-8 through every remote kind that can carry them, against real
// servers: a folder listed as a pane lists it, each row downloaded through its own URL into a
// local folder that is not UTF-8 either. Each name keeps its bytes (a Latin-1 name beside its
// UTF-8 twin are two rows and two files), and a download never asks for another resource.
// Where the protocol cannot carry the bytes (S3 keys are UTF-8 text), the action is refused
// before it starts, naming the item, and nothing changes.
#include "FTP/FTPServer.h"
#include "RemoteTestSupport.h"
#include "S3/SwiftS3Fixture.h"
#include "SFTP/SSHServer.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "WebDAV/ApacheDav.h"

#include "Filesystem/FilesystemDriver.h"
#include "Remotes/RemoteAdapterDriver.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Remotes/FTP/FTPFilesystemDriver.h"
#include "Remotes/S3/S3FilesystemDriver.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"
#include "Remotes/WebDAV/WebDAVFilesystemDriver.h"

#include <QDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// The four names every kind that carries bytes holds in one folder whose own name is Latin-1.
const QList<QByteArray> names{QByteArray("caf\xe9.txt"), QByteArray("caf\xc3\xa9.txt"), QByteArray("\xff\xfe.bin"),
                              QByteArray("\xff")};
const QByteArray folderBytes("d\xe9p");

void writeBytes(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
}

// What `ls` shows of a folder: its names as bytes, sorted.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> found;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                found.append(name);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
}

QList<FileEntry> listed(FilesystemDriver &location, const QUrl &folder)
{
    ListingStream stream = location.list(folder, ListingOptions());
    QList<FileEntry> entries;
    while (const std::optional<ListingEvent> event = blockingWait(stream.next())) {
        entries += event->entries;
        if (event->kind == ListingEvent::Kind::complete)
            break;
    }
    return entries;
}

// The bytes of the remote path an entry's URL names.
QByteArray pathBytes(const FileEntry &entry)
{
    return FileNameCodec::encode(FileNameCodec::localPath(entry.url()));
}

} // namespace

class RemoteNameBytesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_ssh;
    std::unique_ptr<FTPServer> m_ftp;
    std::unique_ptr<ApacheDav> m_dav;
    std::unique_ptr<TrustingSession> m_davSession;
    std::unique_ptr<SwiftS3Server> m_s3;
    QNetworkAccessManager m_s3Session;
    QMap<QString, std::shared_ptr<RemoteAdapterDriver>> m_locations; // by kind
    QMap<QString, QString> m_missing;                              // by kind: why its server is not here
    QMap<QString, QByteArray> m_folders;                           // by kind: the folder's remote path

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        m_ssh = std::make_unique<SSHServer>();
        if (m_ssh->start(&why)) {
            const QByteArray folder = FileNameCodec::encode(m_ssh->files()) + '/' + folderBytes;
            QVERIFY(::mkdir(folder.constData(), 0755) == 0);
            for (const QByteArray &name : names)
                writeBytes(folder + '/' + name, name + "!");
            const SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_ssh->port(), m_ssh->user(), m_ssh->identityFile());
            m_locations[QStringLiteral("sftp")] = std::make_shared<SFTPFilesystemDriver>(
                QUuid::createUuid(), SFTPDriver::create(credentials, {}, m_ssh->sftpPath(), m_ssh->sshPath()));
            m_folders[QStringLiteral("sftp")] = folder;
        } else {
            m_missing[QStringLiteral("sftp")] = why;
        }

        m_ftp = std::make_unique<FTPServer>();
        if (m_ftp->start(false, &why)) {
            const QByteArray folder = FileNameCodec::encode(m_ftp->home()) + '/' + folderBytes;
            QVERIFY(::mkdir(folder.constData(), 0755) == 0);
            for (const QByteArray &name : names)
                writeBytes(folder + '/' + name, name + "!");
            m_ftp->giveToUser(m_ftp->home());
            FTPCredentials credentials;
            credentials.host = QStringLiteral("127.0.0.1");
            credentials.port = m_ftp->port();
            credentials.user = m_ftp->user();
            credentials.password = m_ftp->password();
            m_locations[QStringLiteral("ftp")] = std::make_shared<FTPFilesystemDriver>(QUuid::createUuid(), FTPDriver::create(credentials));
            m_folders[QStringLiteral("ftp")] = '/' + folderBytes;
        } else {
            m_missing[QStringLiteral("ftp")] = why;
        }

        m_dav = std::make_unique<ApacheDav>();
        why = m_dav->start();
        if (why.isEmpty()) {
            m_dav->makeFile(QStringLiteral("place/keep"), "k");
            const QByteArray folder = FileNameCodec::encode(m_dav->files()) + "/place/" + folderBytes;
            QVERIFY(::mkdir(folder.constData(), 0755) == 0);
            for (const QByteArray &name : names)
                writeBytes(folder + '/' + name, name + "!");
            m_dav->makeFile(QStringLiteral("place/keep"), "k"); // hands everything to the server's user
            m_davSession = std::make_unique<TrustingSession>(m_dav->authority());
            m_locations[QStringLiteral("webdav")] = std::make_shared<WebDAVFilesystemDriver>(
                QUuid::createUuid(),
                std::make_shared<WebDAVDriver>(m_dav->credentials(m_dav->httpURL(QStringLiteral("/place/"))), m_davSession.get()));
            m_folders[QStringLiteral("webdav")] = '/' + folderBytes;
        } else {
            m_missing[QStringLiteral("webdav")] = why;
        }

        m_s3 = std::make_unique<SwiftS3Server>();
        why = m_s3->start();
        if (why.isEmpty()) {
            m_s3->createBucket(QStringLiteral("bytes"));
            const auto s3 = std::make_shared<S3Driver>(m_s3->credentials(true), &m_s3Session);
            // Keys are UTF-8 text: only the name that is UTF-8 can be one.
            blockingWait(s3->putObject(QStringLiteral("bytes"), QStringLiteral("d\u00e9p/caf\u00e9.txt"),
                                       QByteArray("caf\xc3\xa9.txt!"), std::nullopt));
            m_locations[QStringLiteral("s3")] = std::make_shared<S3FilesystemDriver>(QUuid::createUuid(), s3, QStringLiteral("bytes"));
            m_folders[QStringLiteral("s3")] = "/d\xc3\xa9p";
        } else {
            m_missing[QStringLiteral("s3")] = why;
        }
    }

    void cleanupTestCase()
    {
        for (const std::shared_ptr<RemoteAdapterDriver> &location : std::as_const(m_locations))
            blockingWait(location->disconnect());
        m_locations.clear();
        m_ssh.reset();
        m_ftp.reset();
        m_dav.reset();
        m_s3.reset();
    }

    // Listed as a pane lists it and downloaded through each row's URL: every name is its own
    // row, and its download is its own file, byte for byte, in a local folder that is not UTF-8.
    void listingAndDownloadKeepEveryByte_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("name");
        for (const char *kind : {"sftp", "ftp", "webdav"}) {
            for (const QByteArray &name : names)
                QTest::newRow(QByteArray(kind + QByteArray(" ") + name.toPercentEncoding()).constData()) << kind << name;
        }
        QTest::newRow("s3 caf%C3%A9.txt") << "s3" << QByteArray("caf\xc3\xa9.txt");
    }
    void listingAndDownloadKeepEveryByte()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, name);
        if (m_missing.contains(kind))
            QSKIP(qPrintable(kind + QStringLiteral(" server not here: ") + m_missing.value(kind)));
        RemoteAdapterDriver &location = *m_locations.value(kind);
        const QByteArray folder = m_folders.value(kind);
        const QList<FileEntry> entries = listed(location, location.locationURL(FileNameCodec::decode(folder)));
        QList<QByteArray> paths;
        for (const FileEntry &entry : entries)
            paths.append(pathBytes(entry));
        const qsizetype expected = kind == QLatin1String("s3") ? 1 : names.size();
        QCOMPARE(paths.size(), expected);
        // Its own row, under its own bytes: no name stands for another.
        const qsizetype at = paths.indexOf(folder + '/' + name);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("no row for %1 among %2 rows").arg(QString::fromLatin1(name.toPercentEncoding())).arg(paths.size())));
        QCOMPARE(paths.count(folder + '/' + name), qsizetype(1));

        TempTree tree;
        const QByteArray local = FileNameCodec::encode(tree.root()) + "/l\xe9";
        QVERIFY(::mkdir(local.constData(), 0755) == 0);
        const QString target = FileNameCodec::decode(QByteArray(local + '/' + name));
        blockingWait(location.download(entries.at(at).url(), target, {}, {}));
        QCOMPARE(namesIn(local), QList<QByteArray>{name});
        QCOMPARE(contents(target), name + "!");
    }

    // A name an S3 key cannot hold is refused before anything is sent, with the item named;
    // the bucket is as it was.
    void aNameTheProtocolCannotCarryIsRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.txt");
        QTest::newRow("lone 0xFF") << QByteArray("\xff");
    }
    void aNameTheProtocolCannotCarryIsRefused()
    {
        QFETCH(QByteArray, name);
        if (m_missing.contains(QStringLiteral("s3")))
            QSKIP(qPrintable(QStringLiteral("s3 server not here: ") + m_missing.value(QStringLiteral("s3"))));
        RemoteAdapterDriver &location = *m_locations.value(QStringLiteral("s3"));
        const QUrl folder = location.locationURL(FileNameCodec::decode(m_folders.value(QStringLiteral("s3"))));
        TempTree tree;
        const QByteArray file = FileNameCodec::encode(tree.root()) + '/' + name;
        writeBytes(file, "local");
        const QString shown = FileNameCodec::display(FileNameCodec::decode(name));
        for (int action = 0; action < 2; ++action) {
            std::optional<PelkError> error;
            if (action == 0) {
                error = errorOf<PelkError>(location.upload(FileNameCodec::decode(file), folder, {}, {}));
            } else {
                const QUrl made = location.locationURL(FileNameCodec::decode(QByteArray(m_folders.value(QStringLiteral("s3")) + '/' + name)));
                error = errorOf<PelkError>(location.makeFolder(made));
            }
            QVERIFY2(error, "the action went through");
            QVERIFY2(error->message().contains(QStringLiteral("“") + shown + QStringLiteral("”")), qPrintable(error->message()));
        }
        QCOMPARE(listed(location, folder).size(), qsizetype(1));
    }
};

PELK_TEST_CLASS(RemoteNameBytesTest)
#include "RemoteNameBytesTest.moc"
