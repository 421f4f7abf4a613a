#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Connections/AddConnectionModel.h"
#include "Models/Connections/ConnectionFormModels.h"
#include "Models/Connections/ConnectionStore.h"

#include <QTest>

using namespace Pelk;

namespace {

// A store of its own that no test here writes to: building a connection touches nothing.
struct Sheet
{
    PelkTest::TempTree tree;
    AWSProfileDiscovery aws{tree.path(QStringLiteral("credentials")), tree.path(QStringLiteral("config"))};
    SSHConfigDiscovery ssh{tree.path(QStringLiteral("ssh_config")), QStringLiteral("/nonexistent/ssh")};
    ConnectionStore store{tree.path(QStringLiteral("store")), QStringLiteral("dev.pelk.test.forms"), &aws, &ssh};
    AddConnectionModel model{store};
};

} // namespace

class ConnectionFormsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ports_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("valid");
        for (const char *good : {"22", "+22", "022", "1", "65535"})
            QTest::newRow(good) << QString::fromLatin1(good) << true;
        for (const char *bad : {"0", "-1", "-22", " 22", "22 ", "2 2", "abc", "", "+", "0x16", "9223372036854775808", "２２",
                                 // Ports stop at 65535: no larger number may be cut to fit one.
                                 "65536", "70000", "3000000000", "4294969643", "9223372036854775807"})
            QTest::newRow(bad) << QString::fromUtf8(bad) << false;
    }
    void ports()
    {
        QFETCH(QString, port);
        QFETCH(bool, valid);
        QCOMPARE(ConnectionForms::isValidPort(port), valid);
        SFTPFormModel sftp{QStringLiteral("n"), QStringLiteral("h"), port, QStringLiteral("u")};
        QCOMPARE(sftp.isValid(), valid);
        FTPFormModel ftp{QStringLiteral("n"), QStringLiteral("h"), port, QStringLiteral("u")};
        QCOMPARE(ftp.isValid(), valid);
    }

    void requiredFieldsAreJudgedTrimmed()
    {
        SFTPFormModel sftp;
        QCOMPARE(sftp.port, QStringLiteral("22"));
        QVERIFY(!sftp.isValid());
        sftp = {QStringLiteral("Box"), QStringLiteral("example.org"), QStringLiteral("22"), QStringLiteral("ada")};
        QVERIFY(sftp.isValid()); // identity file and password are optional
        sftp.name = QStringLiteral(" \t\n");
        QVERIFY(!sftp.isValid());
        QCOMPARE(FTPFormModel().port, QStringLiteral("21"));

        SMBFormModel smb{QStringLiteral("n"), QStringLiteral("nas"), QStringLiteral("media"), QStringLiteral("ada")};
        QVERIFY(smb.isValid());
        smb.share = QStringLiteral("  ");
        QVERIFY(!smb.isValid());

        WebDAVFormModel webdav;
        QCOMPARE(webdav.baseURL, QStringLiteral("https://"));
        QVERIFY(!webdav.isValid()); // no name
        webdav.name = QStringLiteral("Files");
        for (const char *good : {"https://dav.example.org/files/", "HTTP://dav.example.org", "httpx://odd.example"}) {
            webdav.baseURL = QString::fromLatin1(good);
            QVERIFY2(webdav.isValid(), good);
        }
        for (const char *bad : {"ftp://dav.example.org", "//dav.example.org", "dav.example.org", ""}) {
            webdav.baseURL = QString::fromLatin1(bad);
            QVERIFY2(!webdav.isValid(), bad);
        }
    }

    void s3PresetsFillTheirDefaults()
    {
        S3FormModel s3;
        QCOMPARE(s3.preset, S3Preset(S3Preset::awsS3));
        QCOMPARE(s3.endpoint, QStringLiteral("https://s3.us-east-1.amazonaws.com"));
        QCOMPARE(s3.region, QStringLiteral("us-east-1"));
        QVERIFY(!s3.pathStyle);
        s3.name = QStringLiteral("n");
        s3.accessKey = QStringLiteral("AK");
        s3.secretKey = QStringLiteral("SK");
        QVERIFY(s3.isValid()); // the bucket is optional
        s3.endpoint = QStringLiteral("s3.example.org");
        QVERIFY(s3.isValid()); // parses as a relative URL
        s3.endpoint = QString();
        QVERIFY(!s3.isValid());

        s3.endpoint = QStringLiteral("https://typed.example");
        s3.zone = QStringLiteral("zone");
        s3.region = QStringLiteral("typed");
        s3.preset = S3Preset::custom;
        s3.applyPresetDefaults();
        QCOMPARE(s3.endpoint, QStringLiteral("https://typed.example")); // custom keeps endpoint and zone
        QCOMPARE(s3.zone, QStringLiteral("zone"));
        QCOMPARE(s3.region, QStringLiteral("us-east-1"));
        QVERIFY(s3.pathStyle);
        s3.preset = S3Preset::minio;
        s3.applyPresetDefaults();
        QCOMPARE(s3.endpoint, QStringLiteral("http://us-east-1"));
        s3.preset = S3Preset::cloudflareR2;
        s3.applyPresetDefaults();
        QCOMPARE(s3.region, QStringLiteral("auto"));
        QCOMPARE(s3.endpoint, QStringLiteral("https://auto.r2.cloudflarestorage.com"));
        QCOMPARE(s3.accessKey, QStringLiteral("AK")); // keys and name are never touched
    }

    void savedConnectionsAreTheFormsAsTyped()
    {
        Sheet sheet;
        AddConnectionModel &model = sheet.model;
        model.sftp() = {QStringLiteral("  Build box "), QStringLiteral("example.org"), QStringLiteral("+22"), QStringLiteral("ada")};
        auto [sftp, sftpSecret] = model.buildConnection(ConnectionKind::sftp);
        QCOMPARE(sftp.name, QStringLiteral("  Build box "));
        QCOMPARE(sftp.sftpPort, std::optional<qint64>(22));
        QCOMPARE(sftp.sftpIdentityPath, std::nullopt);
        QCOMPARE(sftpSecret, std::nullopt);
        model.sftp().port = QStringLiteral("022");
        model.sftp().password = QStringLiteral("pw");
        model.sftp().identityPath = QStringLiteral("/keys/id");
        std::tie(sftp, sftpSecret) = model.buildConnection(ConnectionKind::sftp);
        QCOMPARE(sftp.sftpPort, std::optional<qint64>(22));
        QCOMPARE(sftp.sftpIdentityPath, std::optional<QString>(QStringLiteral("/keys/id")));
        QCOMPARE(sftpSecret, std::optional<QString>(QStringLiteral("pw")));
        QVERIFY(model.buildConnection(ConnectionKind::sftp).first.id != sftp.id); // a fresh id each time

        const Connection ftp = model.buildConnection(ConnectionKind::ftp).first;
        QCOMPARE(ftp.ftpUseTLS, std::optional<bool>(false)); // always stored
        QCOMPARE(ftp.ftpPort, std::optional<qint64>(21));

        model.s3().secretKey = QStringLiteral("SK");
        auto [s3, s3Secret] = model.buildConnection(ConnectionKind::s3);
        QCOMPARE(s3.s3Bucket, std::nullopt);
        QCOMPARE(s3.s3PathStyle, std::optional<bool>(false));
        QCOMPARE(s3Secret, std::optional<QString>(QStringLiteral("SK")));
        QCOMPARE(s3.toJson().value(QLatin1String("zone")).isUndefined(), true);

        QCOMPARE(model.buildConnection(ConnectionKind::webdav).first.webdavAllowInsecureHTTP, std::nullopt);
        model.webdav().allowInsecureHTTP = true;
        QCOMPARE(model.buildConnection(ConnectionKind::webdav).first.webdavAllowInsecureHTTP, std::optional<bool>(true));

        model.smb() = {QStringLiteral("n"), QStringLiteral("nas"), QStringLiteral("media"), QStringLiteral("ada")};
        auto [smb, smbSecret] = model.buildConnection(ConnectionKind::smb);
        QCOMPARE(smb.smbDomain, std::nullopt);
        QCOMPARE(smbSecret, std::nullopt);

        const Connection dropbox = model.buildConnection(ConnectionKind::dropbox).first;
        QCOMPARE(dropbox.name, QStringLiteral("Dropbox"));
        QCOMPARE(dropbox.toJson().keys(), (QStringList{"id", "kind", "name"}));
    }

    void goingBackKeepsTheFormsAndForgetsTheOutcomes()
    {
        Sheet sheet;
        AddConnectionModel &model = sheet.model;
        QCOMPARE(model.kind(), std::nullopt);
        model.choose(ConnectionKind::sftp);
        model.sftp().host = QStringLiteral("typed");
        QVERIFY(!model.canTestOrSave());
        model.sftp() = {QStringLiteral("n"), QStringLiteral("typed"), QStringLiteral("22"), QStringLiteral("u")};
        QVERIFY(model.canTestOrSave());
        model.back();
        QVERIFY(!model.canTestOrSave());
        model.choose(ConnectionKind::ftp);
        model.choose(ConnectionKind::sftp);
        QCOMPARE(model.sftp().host, QStringLiteral("typed"));
        model.choose(ConnectionKind::oneDrive);
        QVERIFY(!model.canTestOrSave()); // the cloud drives can be neither tested nor saved
        QCOMPARE(AddConnectionModel::blurb(ConnectionKind::oneDrive), QStringLiteral("OneDrive — Coming soon (OAuth client pending)"));
        QCOMPARE(AddConnectionModel::blurb(ConnectionKind::smb), QStringLiteral("SMB / CIFS share (mounted via GVfs)"));
    }
};

PELK_TEST_CLASS(ConnectionFormsTest)
#include "ConnectionFormsTest.moc"
