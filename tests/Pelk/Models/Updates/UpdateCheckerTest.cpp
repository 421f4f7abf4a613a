/*
 * Runs update checks against an https server of the test's own and follows the answer's status and
 * body to an outcome, a release and a stored check date. One server and one session that trusts
 * its certificate serve the whole class, while init() gives each row new preferences and a plain
 * 200 answer with an empty body. A test sets the feed address and the body, builds a checker with
 * a fixed version and clock through makeChecker(), and waits for the result.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "../ModelTestSupport.h"
#include "UpdateFeedServer.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Updates/UpdateFeed.h"
#include "Models/Updates/UpdateManager.h"
#include "Platform/BlockingWait.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

// The clock of every checker stands still at this moment, so stored check dates can be compared
// exactly.
constexpr qint64 kNow = 1700000000; // seconds since 1970

QDateTime moment(qint64 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC);
}

using PelkTest::FeedServer;
using PelkTest::TrustingSession;

} // namespace

class UpdateCheckerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<UpdateChecker> makeChecker(QNetworkAccessManager *session)
    {
        // The checker reports itself as 0.9.2, the version the feeds are measured against. It uses
        // the session and m_preferences without owning them, so it must be gone before cleanup()
        // drops the preferences; as a local of a test it is.
        UpdateChecker::Options options;
        options.currentVersion = QStringLiteral("0.9.2");
        options.session = session;
        options.clock = [] { return moment(kNow); };
        return std::make_unique<UpdateChecker>(*m_preferences, options);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_tree = std::make_unique<TempTree>();
        const QString failure = m_server.start(*m_tree);
        // A skip in initTestCase() skips every test of the class, so no test has to ask whether
        // the server runs.
        if (!failure.isEmpty())
            QSKIP(qPrintable(failure));
        // Comes after start(), so that the server's authority is there to be trusted.
        m_session = std::make_unique<TrustingSession>(m_server.authority);
    }

    void init()
    {
        PelkTest::resetStandardDefaults();
        m_preferences = std::make_unique<PreferencesStore>();
        // automaticChecksReachTheUpdater() counts on starting from "off".
        m_preferences->setAutoCheckUpdates(false);
        // The server outlives the rows, so the answer set by one row would otherwise be given to
        // the next.
        m_server.status = 200;
        m_server.body.clear();
        m_server.requests = 0;
    }

    void cleanup()
    {
        m_preferences.reset();
    }

    // An order of 99 stands for "cannot be compared", a value that no real comparison gives.
    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Parts are compared as numbers: 10 is more than 9 and 2, though as text "0.10.0" would
        // come before "0.9.2".
        QTest::newRow("older") << "0.9.2" << "0.10.0" << -1;
        // A missing part counts as zero, so "1.2" equals "1.2.0".
        QTest::newRow("same, shorter") << "1.2" << "1.2.0" << 0;
        QTest::newRow("newer") << "2.0" << "1.99.99" << 1;
        QTest::newRow("not a version") << "1.2" << "1.2-beta" << 99;
        QTest::newRow("empty part") << "1..2" << "1.2" << 99;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const std::optional<int> compared = UpdateFeed::compareVersions(a, b);
        QCOMPARE(compared.value_or(99), order);
    }

    void newerReleaseIsAnnounced()
    {
        m_preferences->setUpdateFeedURL(m_server.url());
        m_server.body = "{\"version\": \"0.10.0\", \"url\": \"https://example.org/pelk/0.10.0\", \"notes\": \"Faster.\"}";
        // The manager takes over the checker, and the test reaches it again through
        // updaterController().
        UpdateManager manager(makeChecker(m_session.get()));
        QVERIFY(manager.canCheckForUpdates());
        QVERIFY(!manager.lastCheckDate()); // never checked
        const UpdateCheckResult result = blockingWait(manager.updaterController().checkForUpdates());
        QCOMPARE(result.outcome, UpdateCheckResult::Outcome::updateAvailable);
        QCOMPARE(result.release.version, QStringLiteral("0.10.0"));
        QCOMPARE(result.release.pageURL, QUrl(QStringLiteral("https://example.org/pelk/0.10.0")));
        QCOMPARE(result.release.notes, QStringLiteral("Faster."));
        QCOMPARE(manager.lastCheckDate(), std::optional<QDateTime>(moment(kNow)));
        QCOMPARE(m_preferences->lastUpdateCheck(), double(kNow)); // seconds since 1970
        QVERIFY(manager.canCheckForUpdates());
    }

    // Outcomes travel as int, so the column needs no type of its own. Every failed row is broken
    // in one way: the status, the format or the missing version.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::newRow("same version") << 200 << QByteArray("{\"version\": \"0.9.2\"}") << int(UpdateCheckResult::Outcome::upToDate);
        // "0.9" is read as 0.9.0, which is older than 0.9.2.
        QTest::newRow("older version") << 200 << QByteArray("{\"version\": \"0.9\"}") << int(UpdateCheckResult::Outcome::upToDate);
        QTest::newRow("not found") << 404 << QByteArray("{}") << int(UpdateCheckResult::Outcome::failed);
        QTest::newRow("not json") << 200 << QByteArray("<rss/>") << int(UpdateCheckResult::Outcome::failed);
        QTest::newRow("no version") << 200 << QByteArray("{\"url\": \"https://x.example/\"}") << int(UpdateCheckResult::Outcome::failed);
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        m_preferences->setUpdateFeedURL(m_server.url());
        m_server.status = status;
        m_server.body = body;
        auto checker = makeChecker(m_session.get());
        QCOMPARE(int(blockingWait(checker->checkForUpdates()).outcome), outcome);
        // Only an answer counts as a check; a failure leaves the last one as it was.
        const bool answered = outcome != int(UpdateCheckResult::Outcome::failed);
        // 0.0 is what new preferences hold when no check has ever been answered.
        QCOMPARE(m_preferences->lastUpdateCheck(), answered ? double(kNow) : 0.0);
        QCOMPARE(checker->lastCheckDate().has_value(), answered);
    }

    // Only an https page is offered to the user; the feed itself must be https.
    void onlyHttps()
    {
        // A page that is not https costs only the link: parse() still gives a release, or the
        // dereference here would be invalid.
        QVERIFY(!UpdateFeed::parse("{\"version\": \"1.0\", \"url\": \"http://example.org/\"}")->pageURL.isValid());
        QVERIFY(!UpdateFeed::parse("{\"version\": \"1.0\", \"url\": \"file:///bin/sh\"}")->pageURL.isValid());
        m_preferences->setUpdateFeedURL(QStringLiteral("http://localhost:1/feed.json"));
        auto checker = makeChecker(m_session.get());
        QVERIFY(!checker->canCheckForUpdates());
        // An http feed counts as not configured, which is a different outcome from a failed
        // request.
        QCOMPARE(blockingWait(checker->checkForUpdates()).outcome, UpdateCheckResult::Outcome::notConfigured);
        QCOMPARE(m_server.requests, 0);
    }

    // A server whose certificate nobody vouches for is never believed.
    void untrustedCertificateFails()
    {
        m_preferences->setUpdateFeedURL(m_server.url());
        m_server.body = "{\"version\": \"9.0\"}";
        // An ordinary session does not know the test's authority, so the TLS handshake fails
        // before any answer is read. It is declared before the checker and so outlives it.
        QNetworkAccessManager plain;
        auto checker = makeChecker(&plain);
        const UpdateCheckResult result = blockingWait(checker->checkForUpdates());
        QCOMPARE(result.outcome, UpdateCheckResult::Outcome::failed);
        QCOMPARE(result.failureMessage, QStringLiteral("The update feed could not be reached."));
    }

    void automaticChecksReachTheUpdater()
    {
        m_preferences->setUpdateFeedURL(m_server.url());
        UpdateManager manager(makeChecker(m_session.get()));
        QVERIFY(!manager.automaticChecks());
        QSignalSpy stored(m_preferences.get(), &PreferencesStore::autoCheckUpdatesChanged);
        manager.setAutomaticChecks(true);
        QVERIFY(m_preferences->autoCheckUpdates());
        // Setting the same value again must not announce a change, so the spy still holds a single
        // signal.
        manager.setAutomaticChecks(true);
        QCOMPARE(stored.size(), 1);
        manager.setAutomaticChecks(false);
        QVERIFY(!m_preferences->autoCheckUpdates());
        // Due: on, a feed set, and never checked or a day since.
        QVERIFY(!manager.updaterController().isAutomaticCheckDue(moment(kNow)));
        // On, with a feed and no check so far, a check is due at once.
        manager.setAutomaticChecks(true);
        QVERIFY(manager.updaterController().isAutomaticCheckDue(moment(kNow)));
        // The last check is now an hour old, so none is due at kNow. At kNow + 86400 it is 90000
        // seconds old, more than a day.
        m_preferences->setLastUpdateCheck(kNow - 3600);
        QVERIFY(!manager.updaterController().isAutomaticCheckDue(moment(kNow)));
        QVERIFY(manager.updaterController().isAutomaticCheckDue(moment(kNow + 86400)));
    }

private:
    // Declared before the server that was started with it, so it is destroyed after the server.
    std::unique_ptr<TempTree> m_tree;
    FeedServer m_server;
    std::unique_ptr<TrustingSession> m_session;
    std::unique_ptr<PreferencesStore> m_preferences;
};

PELK_TEST_CLASS(UpdateCheckerTest)
#include "UpdateCheckerTest.moc"
