#include "TestRegistry.h"
#include "SecretService.h"
#include "TempTree.h"

#include "Models/Connections/AddConnectionModel.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Connections/RemoteSessionError.h"
#include "Platform/BlockingWait.h"
#include "Platform/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// A store of its own: its folder (not made yet), discoveries over this test's files (no ssh)
// and a keychain service name no other test uses.
struct Fixture
{
    PelkTest::TempTree tree;
    QString folder = tree.path(QStringLiteral("Application Support/Pelk"));
    QString service = QStringLiteral("dev.pelk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    AWSProfileDiscovery aws{tree.path(QStringLiteral(".aws/credentials")), tree.path(QStringLiteral(".aws/config"))};
    SSHConfigDiscovery ssh{tree.path(QStringLiteral(".ssh/config")), QStringLiteral("/nonexistent/ssh")};

    std::unique_ptr<ConnectionStore> open()
    {
        return std::make_unique<ConnectionStore>(folder, service, &aws, &ssh);
    }
    QByteArray file() const { return PelkTest::readFile(folder + QStringLiteral("/connections.json")); }
};

Connection sftp(const QString &name)
{
    Connection connection;
    connection.id = QUuid::createUuid();
    connection.name = name;
    connection.kind = ConnectionKind::sftp;
    connection.sftpHost = QStringLiteral("example.org");
    connection.sftpUser = QStringLiteral("ada");
    return connection;
}

AWSProfile profile(const QString &name, const QString &secret)
{
    AWSProfile p;
    p.name = name;
    p.accessKey = QStringLiteral("AKIA") + name.toUpper();
    p.secretKey = secret;
    p.sourceFile = QUrl::fromLocalFile(QStringLiteral("/home/ada/.aws/credentials"));
    return p;
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// The item's permission bits; -1 when it cannot be looked at.
int mode(const QString &item)
{
    struct stat st{};
    return ::stat(QFile::encodeName(item).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString loginName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace

class ConnectionStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!PelkTest::SecretService::start(&why))
            QSKIP(qPrintable(why));
    }

    void savesConnectionsInOrderWithSecretsOnlyInTheKeychain()
    {
        Fixture f;
        auto store = f.open();
        QVERIFY(QDir(f.folder).exists()); // made on the first start
        QVERIFY(store->connections().isEmpty());

        const Connection first = sftp(QStringLiteral("First"));
        blockingWait(store->add(first, std::nullopt));
        Connection second = sftp(QStringLiteral("Second"));
        second.sftpPort = 2222;
        blockingWait(store->add(second, QString()));
        Connection third = sftp(QStringLiteral("Third"));
        third.kind = ConnectionKind::ftp;
        blockingWait(store->add(third, QStringLiteral("hunter2")));
        QCOMPARE(store->connections(), (QList<Connection>{first, second, third}));
        // One item: for the one connection that had a secret, under its upper-case id.
        QCOMPARE(PelkTest::SecretService::itemCount(f.service), 1);
        QCOMPARE(blockingWait(store->keychain().get(JsonFile::uuidText(third.id))), std::optional<QString>(QStringLiteral("hunter2")));

        const QByteArray text = f.file();
        QVERIFY2(!text.contains("hunter2") && !text.contains("null"), text.constData());
        const QByteArray firstRecord = "\n  {\n    \"id\" : \"" + JsonFile::uuidText(first.id).toUtf8() + "\",\n    \"kind\"";
        QVERIFY2(text.contains(firstRecord), text.constData()); // pretty, keys sorted, the id upper case
        const QJsonArray array = QJsonDocument::fromJson(text).array();
        QCOMPARE(array.size(), 3);
        QCOMPARE(array.at(1).toObject().keys(), (QStringList{"id", "kind", "name", "sftpHost", "sftpPort", "sftpUser"}));
        // A new store reads them back as they were.
        store.reset();
        QCOMPARE(f.open()->connections(), (QList<Connection>{first, second, third}));
    }

    // A port that is none is refused before the keychain or the file is touched.
    void aPortOutsideItsRangeIsNeverSaved()
    {
        Fixture f;
        auto store = f.open();
        Connection wide = sftp(QStringLiteral("Wide"));
        wide.sftpPort = 4294969643;
        Connection ftp = sftp(QStringLiteral("Zero"));
        ftp.kind = ConnectionKind::ftp;
        ftp.ftpPort = 0;
        for (const Connection &bad : {wide, ftp}) {
            try {
                blockingWait(store->add(bad, QStringLiteral("hunter2")));
                QFAIL("saved");
            } catch (const RemoteSessionError &error) {
                QVERIFY2(error.message().endsWith(QStringLiteral("is not a port: a port is a number from 1 to 65535.")),
                         qPrintable(error.message()));
            }
        }
        QVERIFY(store->connections().isEmpty());
        QCOMPARE(PelkTest::SecretService::itemCount(f.service), 0);
        QVERIFY(!QFileInfo::exists(f.folder + QStringLiteral("/connections.json")));
    }

    void anUnreadableFileIsKeptAsideBeforeTheFirstWrite()
    {
        Fixture f;
        const QByteArray bad = R"([{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","name":"A","kind":"sftp"},)"
                               R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3302","name":"B","kind":"gopher"}])";
        QDir().mkpath(f.folder);
        writeFile(f.folder + QStringLiteral("/connections.json"), bad);
        auto store = f.open();
        QVERIFY(store->connections().isEmpty()); // one bad record empties the list
        QCOMPARE(f.file(), bad);                 // and nothing is written by reading
        blockingWait(store->add(sftp(QStringLiteral("New")), std::nullopt));
        QCOMPARE(PelkTest::readFile(f.folder + QStringLiteral("/connections.json.bad")), bad);
        QCOMPARE(QJsonDocument::fromJson(f.file()).array().size(), 1);
    }

    void awsProfilesBecomeOneConnectionEach()
    {
        Fixture f;
        auto store = f.open();
        const AWSProfile plain = profile(QStringLiteral("dev"), QStringLiteral("s3cr3t/+key"));
        const Connection made = blockingWait(store->makeConnection(plain));
        QCOMPARE(made.kind, ConnectionKind::s3);
        QCOMPARE(made.name, QStringLiteral("AWS: dev"));
        QCOMPARE(made.s3Region, std::optional<QString>(QStringLiteral("us-east-1")));
        QCOMPARE(made.s3Endpoint, std::optional<QString>(QStringLiteral("https://s3.us-east-1.amazonaws.com")));
        QCOMPARE(made.s3AccessKey, std::optional<QString>(QStringLiteral("AKIADEV")));
        QCOMPARE(made.s3PathStyle, std::optional<bool>(true));
        QCOMPARE(made.s3Bucket, std::nullopt);
        QVERIFY(store->connections().isEmpty()); // not saved
        QCOMPARE(blockingWait(store->keychain().get(JsonFile::uuidText(made.id))),
                 std::optional<QString>(QStringLiteral("s3cr3t/+key")));

        // A second click on the same profile: the same id, so one keychain item, overwritten.
        AWSProfile rotated = plain;
        rotated.secretKey = QStringLiteral("rotated");
        rotated.region = QStringLiteral("eu-west-1");
        const Connection again = blockingWait(store->makeConnection(rotated));
        QCOMPARE(again.id, made.id);
        QCOMPARE(again.s3Endpoint, std::optional<QString>(QStringLiteral("https://s3.eu-west-1.amazonaws.com")));
        QCOMPARE(PelkTest::SecretService::itemCount(f.service), 1);
        QCOMPARE(blockingWait(store->keychain().get(JsonFile::uuidText(made.id))), std::optional<QString>(QStringLiteral("rotated")));
        // Another profile, or the same name in another file, is another item.
        AWSProfile elsewhere = plain;
        elsewhere.sourceFile = QUrl::fromLocalFile(QStringLiteral("/home/ada/.aws/config"));
        QVERIFY(ConnectionStore::profileConnectionID(elsewhere) != made.id);
        AWSProfile custom = profile(QStringLiteral("minio"), QStringLiteral("k"));
        custom.endpoint = QStringLiteral("http://127.0.0.1:9000");
        QCOMPARE(blockingWait(store->makeConnection(custom)).s3Endpoint, custom.endpoint);
        QCOMPARE(PelkTest::SecretService::itemCount(f.service), 2);
    }

    void aProfileWithoutStaticKeysIsRefused()
    {
        Fixture f;
        auto store = f.open();
        AWSProfile sso = profile(QStringLiteral("work"), QString());
        sso.isSSOProfile = true;
        try {
            blockingWait(store->makeConnection(sso));
            QFAIL("a profile without a secret key became a connection");
        } catch (const RemoteSessionError &error) {
            QCOMPARE(error.message(), QStringLiteral("Connection is missing required field(s): AWS profile 'work' has no "
                                                     "static credentials (SSO profile?)"));
        }
        QCOMPARE(PelkTest::SecretService::itemCount(f.service), 0);
    }

    void sshHostsBecomeUnsavedSFTPConnections()
    {
        SSHHost host{QStringLiteral("build"), QStringLiteral("10.0.0.5"), 2222, std::nullopt, std::nullopt,
                     QStringLiteral("jump")};
        const Connection connection = ConnectionStore::makeConnection(host);
        QCOMPARE(connection.name, QStringLiteral("SSH: build"));
        QCOMPARE(connection.kind, ConnectionKind::sftp);
        QCOMPARE(connection.sftpHost, std::optional<QString>(QStringLiteral("10.0.0.5")));
        QCOMPARE(connection.sftpPort, std::optional<qint64>(2222));
        QCOMPARE(connection.sftpUser, std::optional<QString>(loginName()));
        QCOMPARE(connection.sftpIdentityPath, std::nullopt);
        // ssh is given the alias, so the host's route (its jump host) and options are kept.
        QCOMPARE(connection.sftpHostAlias, std::optional<QString>(QStringLiteral("build")));
        host.user = QStringLiteral("ada");
        host.identityFile = QStringLiteral("/keys/id");
        QCOMPARE(ConnectionStore::makeConnection(host).sftpUser, std::optional<QString>(QStringLiteral("ada")));
        QCOMPARE(ConnectionStore::makeConnection(host).sftpIdentityPath, std::optional<QString>(QStringLiteral("/keys/id")));
        QVERIFY(ConnectionStore::makeConnection(host).id != connection.id);
    }

    void discoveryListsReachTheStoreOnALaterTurn()
    {
        Fixture f;
        const QString credentials = f.tree.makeFile(QStringLiteral(".aws/credentials"),
                                                    "[default]\naws_access_key_id = A\naws_secret_access_key = S\n");
        f.tree.makeFile(QStringLiteral(".ssh/config"), "Host web\n");
        auto store = f.open();
        QTRY_COMPARE(store->discoveredAWSProfiles().size(), 1);
        QTRY_COMPARE(store->discoveredSSHHosts().size(), 1);
        QTRY_VERIFY(f.aws.isWatching() && f.ssh.isWatching()); // watched once read

        qsizetype seenWhenChanged = -1;
        connect(&f.aws, &AWSProfileDiscovery::profilesChanged, this,
                [&] { seenWhenChanged = store->discoveredAWSProfiles().size(); });
        writeFile(credentials, "[default]\naws_access_key_id = A\naws_secret_access_key = S\n"
                                                    "[second]\naws_access_key_id = B\naws_secret_access_key = T\n");
        store->refreshDiscovery();
        QTRY_COMPARE(store->discoveredAWSProfiles().size(), 2);
        QCOMPARE(seenWhenChanged, 1);
    }

    // A WebDAV address typed with a user and password in it is saved without them: the
    // password goes to the keyring as the connection's secret, the user to its user field,
    // and the file (the user's alone) holds neither.
    void anAddressIsSavedWithoutItsPassword()
    {
        Fixture f;
        auto store = f.open();
        AddConnectionModel sheet(*store);
        sheet.webdav() = {QStringLiteral("Files"), QStringLiteral("http://bob:Url-Secret-77@dav.example/dav/"), QString(), QString()};
        QVERIFY(blockingWait(sheet.save(ConnectionKind::webdav)));
        QCOMPARE(store->connections().size(), 1);
        const Connection saved = store->connections().constFirst();
        QCOMPARE(saved.webdavBaseURL, std::optional<QString>(QStringLiteral("http://dav.example/dav/")));
        QCOMPARE(saved.webdavUsername, std::optional<QString>(QStringLiteral("bob")));
        QCOMPARE(blockingWait(store->keychain().get(JsonFile::uuidText(saved.id))), std::optional<QString>(QStringLiteral("Url-Secret-77")));
        const QByteArray text = f.file();
        QVERIFY2(!text.contains("Url-Secret-77") && !text.contains("bob@"), text.constData());
    }

    void addressesWithCredentialsThatCannotBeTakenAreRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentence");
        const int webdav = int(ConnectionKind::webdav);
        QTest::newRow("another password") << webdav << "https://bob:Url-Secret-77@dav.example/" << "bob" << "other"
                                          << "The Base URL holds a password, and the Password field another. Keep one of the two.";
        QTest::newRow("another user") << webdav << "https://bob@dav.example/" << "ann" << "pw"
                                      << "The Base URL names the user “bob”, and the Username field another. Keep one of the two.";
        QTest::newRow("an S3 endpoint") << int(ConnectionKind::s3) << "https://AKIAX:Url-Secret-77@s3.example" << "AKIAX" << "k"
                                        << "The Endpoint can’t hold a user name or password: the Access key and Secret key sign "
                                           "in to S3.";
    }
    void addressesWithCredentialsThatCannotBeTakenAreRefused()
    {
        QFETCH(int, kind);
        QFETCH(QString, address);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, sentence);
        Fixture f;
        auto store = f.open();
        AddConnectionModel sheet(*store);
        sheet.webdav() = {QStringLiteral("Files"), address, user, password};
        sheet.s3().name = QStringLiteral("Bucket");
        sheet.s3().endpoint = address;
        sheet.s3().accessKey = user;
        sheet.s3().secretKey = password;
        QVERIFY(!blockingWait(sheet.save(ConnectionKind(kind))));
        QCOMPARE(sheet.saveError(), std::optional<QString>(sentence));
        QVERIFY(store->connections().isEmpty());
        QCOMPARE(PelkTest::SecretService::itemCount(f.service), 0);
        QVERIFY(!QFileInfo::exists(f.folder + QStringLiteral("/connections.json")));
    }

    // The file names hosts and users: written 0600 in a folder closed to others, a file and a
    // folder an older version left open included, and an address an older version saved with a
    // password in it loses the password on the next start (the file is written again at once).
    void theFileIsTheUsersAlone()
    {
        Fixture f;
        QDir().mkpath(f.folder);
        const QString path = f.folder + QStringLiteral("/connections.json");
        writeFile(path, "[{\"id\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\",\"kind\":\"webdav\",\"name\":\"Old\","
                        "\"webdavBaseURL\":\"http://bob:Url-Secret-77@dav.example/dav/\",\"webdavUsername\":\"bob\"}]");
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(f.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                    | QFileDevice::ExeOther));
        auto store = f.open();
        QCOMPARE(store->connections().constFirst().webdavBaseURL, std::optional<QString>(QStringLiteral("http://dav.example/dav/")));
        store.reset(); // the writer's last write is done
        QVERIFY2(!f.file().contains("Url-Secret-77"), f.file().constData());
        QCOMPARE(mode(path), 0600);
        QCOMPARE(mode(f.folder), 0700);
        // A new file is made so from the start.
        Fixture fresh;
        blockingWait(fresh.open()->add(sftp(QStringLiteral("New")), std::nullopt));
        QCOMPARE(mode(fresh.folder + QStringLiteral("/connections.json")), 0600);
        QCOMPARE(mode(fresh.folder), 0700);
    }

    // Last: the collection stays locked for the rest of this process.
    void aLockedKeyringSavesNothing()
    {
        Fixture f;
        auto store = f.open();
        blockingWait(store->add(sftp(QStringLiteral("Before")), QStringLiteral("pw")));
        const QByteArray before = f.file();
        QVERIFY(PelkTest::SecretService::lockDefaultCollection());
        try {
            blockingWait(store->add(sftp(QStringLiteral("Locked")), QStringLiteral("pw")));
            QFAIL("a connection was saved without its secret");
        } catch (const KeychainError &error) {
            QCOMPARE(error.message(), QStringLiteral("The keyring is locked."));
        }
        QCOMPARE(store->connections().size(), 1);
        QCOMPARE(f.file(), before);
        try {
            blockingWait(store->makeConnection(profile(QStringLiteral("dev"), QStringLiteral("k"))));
            QFAIL("a profile's connection was made without its secret");
        } catch (const KeychainError &) {
        }
    }
};

PELK_TEST_CLASS(ConnectionStoreTest)
#include "ConnectionStoreTest.moc"
