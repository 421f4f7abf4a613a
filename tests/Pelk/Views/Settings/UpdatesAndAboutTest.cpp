/*
 * Tests the updates pane against a local feed server and the about pane against given version
 * numbers. A check runs from the pane's button through UpdateManager and UpdateChecker to the
 * server, and comes back as a label, a failure text and a stored time. Both clocks are fixed, so
 * the relative time on screen can be compared word for word. The server and its session are set up
 * once for the class, while its reply and the preferences are put back before each test function
 * and data row.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"
#include "../../Models/Updates/UpdateFeedServer.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Updates/UpdateChecker.h"
#include "Models/Updates/UpdateManager.h"
#include "Platform/BundleInfo.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/Settings/AboutSettingsView.h"
#include "Views/Settings/SettingsControls.h"
#include "Views/Settings/UpdatesSettingsView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimeZone>

using namespace Pelk;

namespace {

// The checker's idea of now, and so also the value expected in lastUpdateCheck after a successful
// check.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());

} // namespace

class UpdatesAndAboutTest : public QObject
{
    Q_OBJECT

    // An update manager over the shared preferences, reading feeds through the test's session,
    // and the pane over both, two minutes after the checker's clock.
    struct Updates
    {
        std::unique_ptr<UpdateManager> manager;
        // Declared after the manager it refers to, so that it is destroyed first.
        std::unique_ptr<UpdatesSettingsView> pane;
        Updates(QNetworkAccessManager *session)
        {
            UpdateChecker::Options options;
            options.currentVersion = QStringLiteral("0.9.2");
            // The session is null in the tests that do not press Check Now.
            options.session = session;
            options.clock = [] { return kNow; };
            manager = std::make_unique<UpdateManager>(std::make_unique<UpdateChecker>(PreferencesStore::shared(), options));
            // A check stored at 1700000000 is seen from 1700000120, so the pane must say "2
            // minutes ago".
            pane = std::make_unique<UpdatesSettingsView>(PreferencesStore::shared(), *manager, nullptr,
                                                         [] { return kNow.addSecs(120); });
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        m_tree = std::make_unique<PelkTest::TempTree>();
        // start returns an error text, empty when the server runs. It is kept instead of failing
        // the class, so the tests that need no server still run.
        m_serverFailure = m_server.start(*m_tree);
        if (m_serverFailure.isEmpty())
            m_session = std::make_unique<PelkTest::TrustingSession>(m_server.authority);
    }

    void init()
    {
        PelkTest::resetStandardDefaults();
        // A status of 500 set by one row must not reach the next. The feed names 0.9.2, the same
        // as options.currentVersion, so an answered check has no newer version to report.
        m_server.status = 200;
        m_server.body = "{\"version\": \"0.9.2\", \"url\": \"https://example.org/pelk/0.9.2\"}";
    }

    // A fresh system has never checked; with no feed set there is nothing to check against.
    void aFreshSystemHasNeverChecked()
    {
        Updates updates(nullptr);
        QCOMPARE(updates.pane->lastChecked()->text(), QStringLiteral("Never"));
        QVERIFY(!updates.pane->checkNow()->isEnabled());
        QVERIFY(updates.pane->failure()->isHidden());
        QCOMPARE(updates.pane->versionLabel()->text(),
                 BundleInfo::current().shownVersion() + QStringLiteral(" (") + BundleInfo::current().shownBuild() + QStringLiteral(")"));
    }

    // "Check Now" against a feed that answers stores the moment and shows it relative to now;
    // one that fails, or where nothing listens, leaves "Never" and shows the checker's words.
    void checkNowAgainstTheFeed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("lastChecked");
        QTest::newRow("answering") << 200 << true << "2 minutes ago";
        QTest::newRow("failing") << 500 << true << "Never";
        QTest::newRow("absent") << 200 << false << "Never";
    }
    void checkNowAgainstTheFeed()
    {
        QFETCH(int, status);
        QFETCH(bool, listening);
        QFETCH(QString, lastChecked);
        if (!m_serverFailure.isEmpty())
            QSKIP(qPrintable(m_serverFailure));
        PreferencesStore &prefs = PreferencesStore::shared();
        // With automatic checks off, the check awaited below is the one started by the key press.
        prefs.setAutoCheckUpdates(false);
        m_server.status = status;
        QString feed = m_server.url();
        if (!listening) {
            // Listening lets the system pick a free port; the server closes at the end of the
            // block, which leaves an address where nothing answers.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            feed = QStringLiteral("https://localhost:%1/feed.json").arg(closed.serverPort());
        }
        // The feed is set before the pane is built, and Check Now is expected to be enabled from
        // the start.
        prefs.setUpdateFeedURL(feed);
        Updates updates(m_session.get());
        QVERIFY(updates.pane->checkNow()->isEnabled());
        // The spy has to be in place before the key press, or a check that ends at once would be
        // missed and the wait would run out.
        QSignalSpy finished(&updates.manager->updaterController(), &UpdateChecker::checkFinished);
        QTest::keyClick(updates.pane->checkNow(), Qt::Key_Space);
        QVERIFY(finished.wait(20000));
        QCOMPARE(updates.pane->lastChecked()->text(), lastChecked);
        // The failure text shows exactly when the label still reads "Never".
        QCOMPARE(updates.pane->failure()->isHidden(), lastChecked != QLatin1String("Never"));
        if (lastChecked == QLatin1String("Never")) {
            QVERIFY(!updates.pane->failure()->text().isEmpty());
            QVERIFY(!PelkTest::writtenDefaults().contains(QStringLiteral("lastUpdateCheck")));
        } else {
            // The stored moment comes from the checker's clock, not from the pane's, which is 120
            // seconds ahead.
            QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("lastUpdateCheck")).toDouble(), 1700000000.0);
        }
        // The button may be enabled again after checkFinished has been delivered, so this retries
        // instead of testing once.
        QTRY_VERIFY(updates.pane->checkNow()->isEnabled());
    }

    // The switch reaches the update manager only when the user flips it; "Beta" stores "beta"
    // and nothing else.
    void switchAndChannel()
    {
        Updates updates(nullptr);
        QSignalSpy passed(updates.manager.get(), &UpdateManager::automaticChecksChanged);
        const bool before = updates.manager->automaticChecks();
        PreferencesStore::shared().setAutoCheckUpdates(false); // written elsewhere: not passed on
        QCOMPARE(passed.count(), 0);
        // After the store has held both values, the manager must still report the one it started
        // with.
        PreferencesStore::shared().setAutoCheckUpdates(true);
        QCOMPARE(updates.manager->automaticChecks(), before);
        // Clears the writes above, so the switch is back at its default, on, and the key press
        // turns it off.
        PelkTest::resetStandardDefaults();

        auto *automatic = PelkTest::named<QCheckBox>(updates.pane.get(), QStringLiteral("autoCheckUpdates"));
        QVERIFY(automatic->isChecked());
        QTest::keyClick(automatic, Qt::Key_Space);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("autoCheckUpdates")), QJsonValue(false));
        QVERIFY(!updates.manager->automaticChecks());
        // The flip goes through the manager to the checker, so both are asked.
        QVERIFY(!updates.manager->updaterController().automaticallyChecksForUpdates());

        // autoCheckUpdates would otherwise still be among the written keys, and the count of 1
        // below would fail.
        PelkTest::resetStandardDefaults();
        auto *channel = PelkTest::named<SegmentedPicker>(updates.pane.get(), QStringLiteral("updateChannel"));
        QCOMPARE(channel->label(channel->currentIndex()), QStringLiteral("Stable"));
        QTest::keyClick(channel, Qt::Key_Right);
        const QJsonObject written = PelkTest::writtenDefaults();
        QCOMPARE(written.value(QStringLiteral("updateChannel")), QJsonValue(QStringLiteral("beta")));
        QCOMPARE(written.size(), 1);
    }

    // The version line comes from the build, with the fallbacks for a missing version or build.
    void aboutShowsVersionAndBuild_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << "1.4.0" << "212" << "Version 1.4.0 (build 212)";
        // The two fallbacks are independent: a missing version becomes 0.0.0 and a missing build a
        // dash, and the next row has a version but no build.
        QTest::newRow("neither") << "" << "" << "Version 0.0.0 (build —)";
        QTest::newRow("no build") << "2.0" << "" << "Version 2.0 (build —)";
    }
    void aboutShowsVersionAndBuild()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, line);
        // The numbers are handed in, so these rows do not depend on the build being tested.
        AboutSettingsView about(nullptr, BundleInfo{version, build});
        QCOMPARE(PelkTest::named<QLabel>(&about, QStringLiteral("versionLine"))->text(), line);
    }

    // This build's own numbers; six acknowledgements with five dividers, each linking to an
    // absolute https address.
    void aboutListsWhatPelkLinks()
    {
        AboutSettingsView about;
        // The project's version and a build number, both given by the build.
        const QString line = PelkTest::named<QLabel>(&about, QStringLiteral("versionLine"))->text();
        // Three numeric parts and a numeric build are required, so a fallback line with its dash
        // would fail here.
        QVERIFY2(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.\\d+ \\(build \\d+\\)$")).match(line).hasMatch(),
                 qPrintable(line));
        QCOMPARE(about.findChildren<QWidget *>(QStringLiteral("acknowledgement")).size(), 6);
        // Dividers stand between entries and not after the last, hence five for six.
        QCOMPARE(about.findChildren<PelkDivider *>(QStringLiteral("acknowledgementDivider")).size(), 5);
        for (const AboutSettingsView::Acknowledgement &each : AboutSettingsView::acknowledgements()) {
            QVERIFY2(each.url.isValid() && each.url.scheme() == QLatin1String("https") && !each.url.host().isEmpty(),
                     qPrintable(each.id));
            QVERIFY(!each.licence.isEmpty());
        }
        // The links exist only when the build names an https source repository.
        const bool named = BundleInfo::sourceURL().isValid();
        // The two addresses are valid together or invalid together; when they are invalid, the
        // loop below does not look at the scheme.
        QCOMPARE(BundleInfo::releaseNotesURL().isValid(), named);
        for (const QUrl &url : {BundleInfo::sourceURL(), BundleInfo::releaseNotesURL()})
            QVERIFY(!named || url.scheme() == QLatin1String("https"));
    }

private:
    // The server is started on this tree, so the tree is declared first and outlives it.
    std::unique_ptr<PelkTest::TempTree> m_tree;
    PelkTest::FeedServer m_server;
    QString m_serverFailure;
    // Null when the server did not start; checkNowAgainstTheFeed skips before it would use it.
    std::unique_ptr<PelkTest::TrustingSession> m_session;
};

PELK_TEST_CLASS(UpdatesAndAboutTest)
#include "UpdatesAndAboutTest.moc"
