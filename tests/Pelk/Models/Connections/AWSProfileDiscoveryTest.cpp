#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/BlockingWait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <sys/stat.h>
#include <QTest>

using namespace Pelk;

namespace {

// One line per profile: name|access|secret|token|region|endpoint|file|sso ("-" for absent,
// "c" or "f" for the credentials or the config file).
QStringList describe(const QList<AWSProfile> &profiles)
{
    QStringList lines;
    for (const AWSProfile &p : profiles) {
        lines << QStringList{p.name, p.accessKey, p.secretKey, p.sessionToken.value_or(QStringLiteral("-")),
                             p.region.value_or(QStringLiteral("-")), p.endpoint.value_or(QStringLiteral("-")),
                             p.sourceFile.toLocalFile() == QLatin1String("/c") ? QStringLiteral("c") : QStringLiteral("f"),
                             p.isSSOProfile ? QStringLiteral("sso") : QStringLiteral("keys")}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

QStringList names(const AWSProfileDiscovery &discovery)
{
    QStringList result;
    for (const AWSProfile &profile : discovery.profiles())
        result << profile.name;
    return result;
}

// Replaces a file the way editors save: a new file renamed over the old one.
void saveByRename(const QString &path, const QByteArray &contents)
{
    QFile file(path + QStringLiteral(".new"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QVERIFY(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
}

} // namespace

class AWSProfileDiscoveryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { PreferencesStore::shared().setDiscoverAWSProfiles(true); }

    void merges_data()
    {
        QTest::addColumn<QString>("credentials");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("profiles");
        QTest::newRow("no files") << QString() << QString() << QStringList{};
        QTest::newRow("one in each file")
            << "[default]\naws_access_key_id = A\naws_secret_access_key = S\n"
            << "[profile dev]\naws_access_key_id = B\naws_secret_access_key = T\n"
            << QStringList{"default|A|S|-|-|-|c|keys", "dev|B|T|-|-|-|f|keys"};
        QTest::newRow("the credentials file wins, region too")
            << "[dev]\naws_access_key_id = A\naws_secret_access_key = S\nregion = eu-west-1\n"
            << "[profile dev]\naws_access_key_id = X\nregion = us-west-2\naws_session_token = T\n"
            << QStringList{"dev|A|S|T|eu-west-1|-|c|keys"};
        QTest::newRow("an empty value hides the other file's")
            << "[dev]\naws_access_key_id =\nregion =\n"
            << "[profile dev]\naws_access_key_id = X\naws_secret_access_key = Y\nregion = r\n"
            << QStringList{"dev||Y|-|-|-|c|keys"};
        QTest::newRow("single sign-on only") << QString()
                                             << "[profile work]\nsso_start_url = https://start.example\nregion = r\n"
                                             << QStringList{"work|||-|r|-|f|sso"};
        QTest::newRow("single sign-on with keys")
            << QString() << "[profile both]\nsso_session = s\naws_access_key_id = A\naws_secret_access_key = S\n"
            << QStringList{"both|A|S|-|-|-|f|keys"};
        QTest::newRow("region only: dropped; sessions and services ignored")
            << QString() << "[profile r]\nregion = r\n[sso-session s]\nsso_start_url = u\n[services x]\ns3 =\n  endpoint_url = e\n"
            << QStringList{};
        QTest::newRow("nested s3 endpoint; literal dotted key only as a last resort")
            << QString()
            << "[profile nested]\naws_access_key_id = A\naws_secret_access_key = S\ns3 =\n  endpoint_url = http://minio:9000\n"
               "[profile literal]\naws_access_key_id = A\naws_secret_access_key = S\ns3.endpoint_url = http://l\n"
               "[profile plain]\naws_access_key_id = A\naws_secret_access_key = S\ns3.endpoint_url = http://l\n"
               "endpoint_url = http://p\n"
            << QStringList{"literal|A|S|-|-|http://l|f|keys", "nested|A|S|-|-|http://minio:9000|f|keys",
                           "plain|A|S|-|-|http://p|f|keys"};
        QTest::newRow("profile names: two spaces, Default, the word profile in credentials")
            << "[profile x]\naws_access_key_id = A\naws_secret_access_key = S\n"
            << "[profile  two]\naws_access_key_id = A\naws_secret_access_key = S\n"
               "[Default]\naws_access_key_id = A\naws_secret_access_key = S\n[profile ]\naws_access_key_id = A\n"
            << QStringList{"profile x|A|S|-|-|-|c|keys", "two|A|S|-|-|-|f|keys"};
        QTest::newRow("default first, then by name without case")
            << "[beta]\naws_access_key_id = A\naws_secret_access_key = S\n"
               "[Alpha]\naws_access_key_id = A\naws_secret_access_key = S\n"
               "[default]\naws_access_key_id = A\naws_secret_access_key = S\n"
            << QString() << QStringList{"default|A|S|-|-|-|c|keys", "Alpha|A|S|-|-|-|c|keys", "beta|A|S|-|-|-|c|keys"};
    }
    void merges()
    {
        QFETCH(QString, credentials);
        QFETCH(QString, config);
        QFETCH(QStringList, profiles);
        const QList<AWSProfile> merged = AWSProfileDiscovery::merge(credentials, QStringLiteral("/c"), config, QStringLiteral("/f"));
        QCOMPARE(describe(merged), profiles);
        for (const AWSProfile &profile : merged)
            QCOMPARE(profile.isUsable(), !profile.accessKey.isEmpty() && !profile.secretKey.isEmpty());
    }

    void readsRealFilesAndFollowsTheirChanges()
    {
        PelkTest::TempTree tree;
        // As the AWS tools write them: a byte-order mark and CR LF from an editor elsewhere,
        // an S3 block, a single sign-on profile with its session.
        const QString credentials = tree.makeFile(
            QStringLiteral(".aws/credentials"),
            "\xEF\xBB\xBF[default]\r\naws_access_key_id = AKIADEFAULT\r\naws_secret_access_key = secret/default\r\n");
        const QString config = tree.makeFile(
            QStringLiteral(".aws/config"),
            "[default]\nregion = eu-central-1\n[profile minio]\naws_access_key_id = minio\naws_secret_access_key = "
            "minio123\ns3 =\n  endpoint_url = http://127.0.0.1:9000\n  addressing_style = path\n"
            "[profile sso]\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Reader\n"
            "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n");
        AWSProfileDiscovery discovery(credentials, config, &PreferencesStore::shared());
        QVERIFY(discovery.profiles().isEmpty()); // nothing is read before a refresh
        blockingWait(discovery.refresh());
        QCOMPARE(discovery.lastError(), std::nullopt);
        const QList<AWSProfile> &profiles = discovery.profiles();
        QCOMPARE(profiles.size(), 3);
        QCOMPARE(profiles.at(0).name, QStringLiteral("default"));
        QCOMPARE(profiles.at(0).secretKey, QStringLiteral("secret/default"));
        QCOMPARE(profiles.at(0).region, std::optional<QString>(QStringLiteral("eu-central-1")));
        QCOMPARE(profiles.at(0).sourceFile, QUrl::fromLocalFile(credentials));
        QCOMPARE(profiles.at(1).endpoint, std::optional<QString>(QStringLiteral("http://127.0.0.1:9000")));
        QCOMPARE(profiles.at(1).sourceFile, QUrl::fromLocalFile(config));
        QVERIFY(profiles.at(2).isSSOProfile && !profiles.at(2).isUsable());

        discovery.startWatching();
        QVERIFY(discovery.isWatching());
        QSignalSpy changed(&discovery, &AWSProfileDiscovery::profilesChanged);
        // Written in place.
        QFile file(credentials);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[extra]\naws_access_key_id = X\naws_secret_access_key = Y\n");
        file.close();
        QTRY_COMPARE(discovery.profiles().size(), 4);
        // Saved by rename, twice: the second save is still noticed.
        saveByRename(config, "[profile renamed]\naws_access_key_id = R\naws_secret_access_key = S\n");
        QTRY_COMPARE(names(discovery), (QStringList{"default", "extra", "renamed"}));
        saveByRename(config, "[profile again]\naws_access_key_id = R\naws_secret_access_key = S\n");
        QTRY_COMPARE(names(discovery), (QStringList{"default", "again", "extra"}));

        // Switched off: nothing listed, nothing watched.
        PreferencesStore::shared().setDiscoverAWSProfiles(false);
        blockingWait(discovery.refresh());
        QVERIFY(discovery.profiles().isEmpty());
        discovery.startWatching();
        QVERIFY(!discovery.isWatching());
    }

    // The folder missing at first, removed and made again, the files kept elsewhere behind
    // links: every change still reaches the profiles, without a refresh asked for.
    void theWatchOutlivesItsFolder()
    {
        PelkTest::TempTree tree;
        const QString folder = tree.path(QStringLiteral(".aws"));
        const QString credentials = folder + QStringLiteral("/credentials");
        const QString config = folder + QStringLiteral("/config");
        AWSProfileDiscovery discovery(credentials, config);
        blockingWait(discovery.refresh());
        discovery.startWatching();
        QVERIFY(discovery.isWatching());
        const QByteArray keys = "aws_access_key_id = A\naws_secret_access_key = S\n";
        for (const char *name : {"first", "second"}) {
            tree.makeFile(QStringLiteral(".aws/credentials"), QByteArray("[") + name + "]\n" + keys);
            QTRY_COMPARE(names(discovery), QStringList{QString::fromLatin1(name)});
            QVERIFY(QDir(folder).removeRecursively());
            QTRY_VERIFY(discovery.profiles().isEmpty());
        }
        // Kept in another folder, linked from here: an edit of the file itself is seen.
        tree.makeFile(QStringLiteral("dotfiles/aws-config"), "[profile linked]\n" + keys);
        QDir().mkpath(folder);
        tree.makeLink(QStringLiteral(".aws/config"), tree.path(QStringLiteral("dotfiles/aws-config")));
        QTRY_COMPARE(names(discovery), QStringList{QStringLiteral("linked")});
        tree.makeFile(QStringLiteral("dotfiles/aws-config"), "[profile edited]\n" + keys);
        QTRY_COMPARE(names(discovery), QStringList{QStringLiteral("edited")});
    }

    void aMissingOrUnreadableFileHoldsNoProfiles()
    {
        PelkTest::TempTree tree;
        const QString config = tree.makeFile(QStringLiteral("config"), "[profile p]\naws_access_key_id = A\naws_secret_access_key = \xff\xfe\n");
        const QString fifo = tree.path(QStringLiteral("credentials"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0); // never blocks the read
        AWSProfileDiscovery discovery(fifo, config);
        blockingWait(discovery.refresh());
        QVERIFY(discovery.profiles().isEmpty()); // the config is not UTF-8, the FIFO no file
        QCOMPARE(discovery.lastError(), std::nullopt);
    }

    void aFileTooLargeToReadSaysSo()
    {
        PelkTest::TempTree tree;
        const QString credentials = tree.makeFile(QStringLiteral("credentials"),
                                                  "[p]\naws_access_key_id = A\naws_secret_access_key = S\n");
        const QString config = tree.makeFile(QStringLiteral("config"), "[profile q]\n" + QByteArray((4 << 20) + 1, '#'));
        AWSProfileDiscovery discovery(credentials, config);
        QSignalSpy changed(&discovery, &AWSProfileDiscovery::profilesChanged);
        blockingWait(discovery.refresh());
        QCOMPARE(discovery.profiles().size(), 1);
        QCOMPARE(discovery.lastError().value_or(QString()),
                 config + QStringLiteral(" is larger than 4 MiB, so it was not read and its profiles are not listed."));
        tree.makeFile(QStringLiteral("config"), "[profile q]\n");
        const qsizetype before = changed.size();
        blockingWait(discovery.refresh());
        QCOMPARE(discovery.lastError(), std::nullopt);
        QCOMPARE(changed.size(), before + 1); // the sentence going is news too
    }
};

PELK_TEST_CLASS(AWSProfileDiscoveryTest)
#include "AWSProfileDiscoveryTest.moc"
