#include "TestRegistry.h"

#include "Models/Connections/Connection.h"
#include "Models/Connections/RemoteSessionError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Pelk;

namespace {

Connection make(ConnectionKind kind)
{
    Connection connection;
    connection.id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    connection.name = QStringLiteral("Box");
    connection.kind = kind;
    return connection;
}

std::optional<Connection> decode(const QByteArray &json)
{
    return Connection::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

class ConnectionModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kindsHaveTheirNamesSymbolsAndRawValues()
    {
        const QList<ConnectionKind> all = ConnectionKinds::allCases();
        QStringList raw, names, icons, scaffolds;
        for (const ConnectionKind kind : all) {
            raw << ConnectionKinds::rawValue(kind);
            names << ConnectionKinds::displayName(kind);
            icons << ConnectionKinds::icon(kind);
            if (ConnectionKinds::isScaffold(kind))
                scaffolds << raw.last();
            QCOMPARE(ConnectionKinds::fromRawValue(raw.last()), std::optional<ConnectionKind>(kind));
        }
        QCOMPARE(raw, (QStringList{"sftp", "ftp", "s3", "webdav", "smb", "googleDrive", "dropbox", "oneDrive"}));
        QCOMPARE(names, (QStringList{"SFTP", "FTP", "S3", "WebDAV", "SMB", "Google Drive", "Dropbox", "OneDrive"}));
        QCOMPARE(icons, (QStringList{"terminal", "externaldrive.connected.to.line.below", "tray.full", "globe",
                                     "server.rack", "icloud", "shippingbox", "cloud"}));
        QCOMPARE(scaffolds, (QStringList{"googleDrive", "dropbox", "oneDrive"}));
        for (const char *other : {"SFTP", "Sftp", "google_drive", ""})
            QCOMPARE(ConnectionKinds::fromRawValue(QString::fromLatin1(other)), std::nullopt);
    }

    void subtitles_data()
    {
        QTest::addColumn<Connection>("connection");
        QTest::addColumn<QString>("subtitle");
        Connection sftp = make(ConnectionKind::sftp);
        QTest::newRow("sftp, nothing") << sftp << "@";
        sftp.sftpHost = QStringLiteral("example.org");
        QTest::newRow("sftp, no user") << sftp << "@example.org";
        sftp.sftpUser = QStringLiteral("ada");
        QTest::newRow("sftp, no port") << sftp << "ada@example.org";
        sftp.sftpPort = 2222;
        QTest::newRow("sftp, port") << sftp << "ada@example.org:2222";
        Connection ftp = make(ConnectionKind::ftp);
        ftp.ftpHost = QStringLiteral("h");
        ftp.ftpUser = QStringLiteral("u");
        QTest::newRow("ftp, TLS absent") << ftp << "ftp://u@h";
        ftp.ftpUseTLS = false;
        ftp.ftpPort = 21;
        QTest::newRow("ftp, TLS off, port") << ftp << "ftp://u@h:21";
        ftp.ftpUseTLS = true;
        QTest::newRow("ftps") << ftp << "ftps://u@h:21";
        Connection s3 = make(ConnectionKind::s3);
        QTest::newRow("s3, nothing") << s3 << "S3";
        s3.s3Endpoint = QStringLiteral("https://s3.example.org");
        QTest::newRow("s3, endpoint") << s3 << "https://s3.example.org";
        s3.s3Bucket = QString();
        QTest::newRow("s3, empty bucket is set") << s3 << "";
        s3.s3Bucket = QStringLiteral("photos");
        QTest::newRow("s3, bucket") << s3 << "photos";
        Connection webdav = make(ConnectionKind::webdav);
        QTest::newRow("webdav, nothing") << webdav << "WebDAV";
        webdav.webdavBaseURL = QStringLiteral("https://dav.example.org/files/");
        QTest::newRow("webdav") << webdav << "https://dav.example.org/files/";
        Connection smb = make(ConnectionKind::smb);
        smb.smbHost = QStringLiteral("nas");
        smb.smbShare = QStringLiteral("media");
        smb.smbUser = QStringLiteral("ada");
        smb.smbDomain = QStringLiteral("WORK");
        QTest::newRow("smb, domain not shown") << smb << "ada@nas/media";
        QTest::newRow("dropbox, no account") << make(ConnectionKind::dropbox) << "Dropbox";
        Connection drive = make(ConnectionKind::googleDrive);
        drive.cloudAccount = QStringLiteral("ada@example.org");
        QTest::newRow("drive, account") << drive << "ada@example.org";
    }
    void subtitles()
    {
        QFETCH(Connection, connection);
        QFETCH(QString, subtitle);
        QCOMPARE(connection.subtitle(), subtitle);
    }

    void encodingWritesOnlyTheFieldsThatAreSet()
    {
        Connection sftp = make(ConnectionKind::sftp);
        sftp.sftpHost = QStringLiteral("example.org");
        sftp.sftpPort = 22;
        const QJsonObject json = sftp.toJson();
        QCOMPARE(json.keys(), (QStringList{"id", "kind", "name", "sftpHost", "sftpPort"}));
        QCOMPARE(json.value(QLatin1String("id")).toString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        QCOMPARE(json.value(QLatin1String("kind")).toString(), QStringLiteral("sftp"));
        QVERIFY(json.value(QLatin1String("sftpPort")).isDouble());

        // Every field survives the file.
        Connection full = make(ConnectionKind::s3);
        full.sftpHost = QStringLiteral("h");
        full.sftpPort = 2222;
        full.sftpUser = QStringLiteral("u");
        full.sftpIdentityPath = QStringLiteral("/k");
        full.sftpHostAlias = QStringLiteral("build box");
        full.ftpHost = QStringLiteral("f");
        full.ftpPort = 21;
        full.ftpUser = QStringLiteral("fu");
        full.ftpUseTLS = false;
        full.s3Endpoint = QStringLiteral("https://e");
        full.s3Region = QStringLiteral("r");
        full.s3Bucket = QString();
        full.s3AccessKey = QStringLiteral("AK");
        full.s3PathStyle = false;
        full.webdavBaseURL = QStringLiteral("https://d/");
        full.webdavUsername = QStringLiteral("w");
        full.webdavAllowInsecureHTTP = true;
        full.smbHost = QStringLiteral("s");
        full.smbShare = QStringLiteral("sh");
        full.smbUser = QStringLiteral("su");
        full.smbDomain = QStringLiteral("sd");
        full.cloudAccount = QStringLiteral("c");
        QCOMPARE(full.toJson().size(), 25); // every field has its key
        QCOMPARE(full.toJson().value(QLatin1String("sftpHostAlias")).toString(), QStringLiteral("build box"));
        QCOMPARE(Connection::fromJson(full.toJson()), std::optional<Connection>(full));
        Connection other = full;
        other.cloudAccount = QStringLiteral("d");
        QVERIFY(!(other == full));
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        const QByteArray base = R"("id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","name":"Box")";
        QTest::newRow("sftp") << QByteArray("{" + base + R"(,"kind":"sftp"})") << true;
        QTest::newRow("display name as kind") << QByteArray("{" + base + R"(,"kind":"SFTP"})") << false;
        QTest::newRow("unknown kind") << QByteArray("{" + base + R"(,"kind":"gopher"})") << false;
        QTest::newRow("no kind") << QByteArray("{" + base + "}") << false;
        QTest::newRow("no name") << QByteArray(R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","kind":"ftp"})") << false;
        QTest::newRow("no id") << QByteArray(R"({"name":"Box","kind":"ftp"})") << false;
        QTest::newRow("id not a UUID") << QByteArray(R"({"id":"box","name":"Box","kind":"ftp"})") << false;
        QTest::newRow("extra password key") << QByteArray("{" + base + R"(,"kind":"ftp","password":"x"})") << true;
        QTest::newRow("null port") << QByteArray("{" + base + R"(,"kind":"sftp","sftpPort":null})") << true;
        QTest::newRow("port as text") << QByteArray("{" + base + R"(,"kind":"sftp","sftpPort":"22"})") << false;
        QTest::newRow("port with a fraction") << QByteArray("{" + base + R"(,"kind":"sftp","sftpPort":22.5})") << false;
        QTest::newRow("flag as text") << QByteArray("{" + base + R"(,"kind":"ftp","ftpUseTLS":"true"})") << false;
        QTest::newRow("host as number") << QByteArray("{" + base + R"(,"kind":"ftp","ftpHost":7})") << false;
        QTest::newRow("alias as number") << QByteArray("{" + base + R"(,"kind":"sftp","sftpHostAlias":7})") << false;
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const std::optional<Connection> connection = decode(json);
        QCOMPARE(connection.has_value(), decodes);
        if (connection) {
            QCOMPARE(connection->sftpPort, std::nullopt);
            // A connection saved before hosts kept their alias goes to its address, as it did.
            QCOMPARE(connection->sftpHostAlias, std::nullopt);
        }
    }

    void sessionErrorsSayWhatIsMissing()
    {
        QCOMPARE(RemoteSessionError::missingField(QStringLiteral("SFTP host/user")).message(),
                 QStringLiteral("Connection is missing required field(s): SFTP host/user"));
        QCOMPARE(RemoteSessionError::scaffolded(QStringLiteral("Dropbox")).message(),
                 QStringLiteral("Dropbox isn't fully wired yet — Pelk ships the protocol surface but no OAuth client. "
                                "Coming soon."));
    }
};

PELK_TEST_CLASS(ConnectionModelTest)
#include "ConnectionModelTest.moc"
