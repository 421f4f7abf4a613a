/*
 * Works the privacy pane by clicks and key presses, then compares what was written to the
 * defaults, what the pane shows and what a recent-paths store beside it still lists. Stored values
 * a test depends on are seeded before the pane is built, so that the pane opens over them. Alerts
 * are read through the pane and answered by button text, and an answered alert is disposed of
 * before the test goes on, because several tests press the same button again. The last test also
 * needs a private session bus, where a recording file manager receives the reveal request.
 */
#include "TestRegistry.h"
#include "RecordingFileManager.h"
#include "SettingsTestSupport.h"

#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Permissions/BookmarkStore.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Views/Settings/PrivacySettingsView.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>

using namespace Pelk;

namespace {

// The pane over its own stores, as the settings window builds it.
struct PrivacyFixture
{
    // Declaration order matters: recents and pane are constructed from members above them, and the
    // pane is destroyed first, before the bookmarks it was given. prefs only refers to the shared
    // store, so a change made through it outlasts the fixture.
    PreferencesStore &prefs = PreferencesStore::shared();
    BookmarkStore bookmarks;
    // The pane's constructor is not given this store, so the recents tests check that a clear also
    // reaches a store the pane was never handed.
    RecentPathsStore recents{UserDefaults::standard(), prefs};
    PrivacySettingsView pane;
    explicit PrivacyFixture(const SettingsContext &context = {}) : pane(prefs, bookmarks, context) {}

    QPushButton *button(const QString &name) { return PelkTest::named<QPushButton>(&pane, name); }
    // Presses the alert's button of that text.
    void answer(const QString &text)
    {
        // Waits, since the alert need not be up yet when the click that asks for it returns. A
        // failed check here leaves answer() only; the calling test carries on.
        QTRY_VERIFY(pane.alert());
        QMessageBox *alert = pane.alert();
        // The match is on the exact visible text. If no button has it, nothing is pressed and the
        // wait below runs out and fails. The loop stops at the click, because the alert may be
        // closing by then.
        for (QAbstractButton *each : alert->buttons()) {
            if (each->text() == text) {
                each->click();
                break;
            }
        }
        // An alert that is gone and one that is merely hidden both count as answered.
        QTRY_VERIFY(!pane.alert() || !pane.alert()->isVisible());
        // Objects released with deleteLater() otherwise wait for the event loop. Deleting them now
        // keeps an old alert from being taken for the new one when a test presses the button
        // again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QStringList writtenKeys()
{
    // Lists are compared position by position, so the keys are put in alphabetical order, and the
    // expected lists must be written in that order too.
    QStringList keys = PelkTest::writtenDefaults().keys();
    keys.sort();
    return keys;
}

} // namespace

class PrivacySettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so what one row of the
    // clear test leaves behind does not reach the next.
    void init() { PelkTest::resetStandardDefaults(); }

    void theLimitReadsOffAtZero()
    {
        PrivacyFixture fixture;
        // Nothing has been stored at this point, so 25 and the unticked box are the defaults.
        QCOMPARE(fixture.pane.recentsLimitReadout()->text(), QStringLiteral("25"));
        QVERIFY(!PelkTest::named<QCheckBox>(&fixture.pane, QStringLiteral("crashReportingEnabled"))->isChecked());
        QTest::keyClick(fixture.pane.recentsLimitSlider(), Qt::Key_Home);
        QCOMPARE(fixture.pane.recentsLimitReadout()->text(), QStringLiteral("Off"));
        // The fallback of -1 tells a stored 0 from a missing key; with the usual fallback of 0 the
        // two would look alike.
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("recentPathsLimit")).toInt(-1), 0);
        // From 0 one step to the right gives 5, and End then jumps to the maximum, 200.
        QTest::keyClick(fixture.pane.recentsLimitSlider(), Qt::Key_Right);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("recentPathsLimit")).toInt(), 5);
        QTest::keyClick(fixture.pane.recentsLimitSlider(), Qt::Key_End);
        QCOMPARE(fixture.pane.recentsLimitReadout()->text(), QStringLiteral("200"));
    }

    // Each clear asks with its own title, and its "Clear" removes exactly its key; cancelling
    // removes nothing.
    void eachClearRemovesExactlyItsKey_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        // The first column is the button's object name, which need not resemble the key:
        // "clear:palette" has to remove "commandPaletteHistory".
        QTest::newRow("recents") << "clear:recents" << "recentPaths" << "Clear Recent Paths?";
        QTest::newRow("palette") << "clear:palette" << "commandPaletteHistory" << "Clear Command Palette History?";
        QTest::newRow("search") << "clear:search" << "searchHistory" << "Clear Search History?";
        QTest::newRow("cache") << "clear:fsCache" << "fsCache" << "Clear Filesystem Cache?";
    }
    void eachClearRemovesExactlyItsKey()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(QString, title);
        UserDefaults &defaults = UserDefaults::standard();
        // Already in the order writtenKeys() returns, and taking one entry out keeps the rest in
        // order.
        const QStringList all{QStringLiteral("commandPaletteHistory"), QStringLiteral("fsCache"), QStringLiteral("recentPaths"),
                              QStringLiteral("searchHistory")};
        // The four keys get the same value because only their presence is checked. They are
        // written before the fixture exists, so the pane and the store start with them in place.
        for (const QString &each : all)
            defaults.setValue(each, QJsonArray{QStringLiteral("kept")});
        PrivacyFixture fixture;
        fixture.button(button)->click();
        QTRY_VERIFY(fixture.pane.alert());
        // The question is the dialog's heading, not only its window title.
        QCOMPARE(fixture.pane.alert()->text(), title);
        QVERIFY(!fixture.pane.alert()->informativeText().isEmpty());
        QCOMPARE(fixture.pane.alert()->windowTitle(), title);
        fixture.answer(QStringLiteral("Cancel"));
        // Equality with the full list also shows that building the pane and asking the question
        // added no key of their own.
        QCOMPARE(writtenKeys(), all);
        fixture.button(button)->click();
        fixture.answer(QStringLiteral("Clear"));
        QStringList left = all;
        // For the "palette" row this leaves fsCache, recentPaths and searchHistory.
        left.removeOne(key);
        QCOMPARE(writtenKeys(), left);
        // Again: the alert shows again and nothing more goes.
        fixture.button(button)->click();
        fixture.answer(QStringLiteral("Clear"));
        QCOMPARE(writtenKeys(), left);
    }

    // Clearing recent paths empties the list in memory too: the next visit is all it holds.
    void clearedRecentsStayCleared()
    {
        PrivacyFixture fixture;
        fixture.recents.record(QUrl::fromLocalFile(QStringLiteral("/srv/a")));
        fixture.recents.record(QUrl::fromLocalFile(QStringLiteral("/srv/b")));
        fixture.button(QStringLiteral("clear:recents"))->click();
        fixture.answer(QStringLiteral("Clear"));
        // A list still held in memory would show up now, with /srv/a and /srv/b next to /srv/c.
        fixture.recents.record(QUrl::fromLocalFile(QStringLiteral("/srv/c")));
        QCOMPARE(fixture.recents.paths(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/c"))});
    }

    // Cleared recent paths stay cleared after a restart: the next run reads the file, and a
    // store made then lists nothing.
    void clearedRecentsStayClearedAfterARestart()
    {
        {
            // The inner block stands for the first run. Its pane and store are destroyed before
            // the defaults are read again, so the checks below cannot be answered from their
            // memory.
            PrivacyFixture fixture;
            fixture.recents.record(QUrl::fromLocalFile(QStringLiteral("/srv/a")));
            fixture.recents.record(QUrl::fromLocalFile(QStringLiteral("/srv/b")));
            fixture.button(QStringLiteral("clear:recents"))->click();
            fixture.answer(QStringLiteral("Clear"));
        }
        UserDefaults &defaults = UserDefaults::standard();
        defaults.reload(); // what a new run starts from: the file
        // The key itself has to be gone; a stored empty list would fail here.
        QVERIFY(!defaults.contains(QStringLiteral("recentPaths")));
        RecentPathsStore restarted(defaults, PreferencesStore::shared());
        QCOMPARE(restarted.paths(), QList<QUrl>());
    }

    // "Reset" restores the preferences and leaves the first-run flags, the recent folders and
    // the shortcut file alone; "Cancel" resets nothing.
    void resetAllKeepsWhatIsNotAPreference()
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setBool(QStringLiteral("permissionsOnboardingCompleted"), true);
        defaults.setBool(QStringLiteral("pelk.hasSeenOnboarding"), true);
        defaults.setValue(QStringLiteral("recentPaths"), QJsonArray{QStringLiteral("/srv/a")});
        // Opening a file for writing does not create its folder, so the data folder is made first.
        QDir().mkpath(Paths::dataDir());
        QFile shortcuts(Paths::dataFile(QStringLiteral("shortcuts.json")));
        QVERIFY(shortcuts.open(QIODevice::WriteOnly));
        shortcuts.write("{\"goHome\":\"cmd+shift+h\"}");
        // Closing flushes the buffered bytes. The QFile object lives until the test ends, so
        // without this the later read could find the file incomplete.
        shortcuts.close();
        PrivacyFixture fixture;
        // Both values are moved off their defaults, false and 25, so that the reset has something
        // to undo.
        fixture.prefs.setCrashReportingEnabled(true);
        fixture.prefs.setRecentPathsLimit(100);

        fixture.button(QStringLiteral("resetAll"))->click();
        // Read without waiting, so the alert must exist by the time click() returns.
        QCOMPARE(fixture.pane.alert()->windowTitle(), QStringLiteral("Reset all Pelk preferences?"));
        QCOMPARE(fixture.pane.alert()->text(), QStringLiteral("Reset all Pelk preferences?"));
        QCOMPARE(fixture.pane.alert()->informativeText(),
                 QStringLiteral("Every preference returns to its default. This does not delete files on disk."));
        fixture.answer(QStringLiteral("Cancel"));
        QCOMPARE(fixture.prefs.recentPathsLimit(), 100);
        fixture.button(QStringLiteral("resetAll"))->click();
        fixture.answer(QStringLiteral("Reset"));

        const QJsonObject written = PelkTest::writtenDefaults();
        // A missing key would give an undefined value and fail, so the reset must leave the
        // default written out, not just drop the entry. The same holds for the limit below, where
        // a missing key would read as 0.
        QCOMPARE(written.value(QStringLiteral("crashReportingEnabled")), QJsonValue(false));
        QCOMPARE(written.value(QStringLiteral("recentPathsLimit")).toInt(), 25);
        QCOMPARE(written.value(QStringLiteral("permissionsOnboardingCompleted")), QJsonValue(true));
        QCOMPARE(written.value(QStringLiteral("pelk.hasSeenOnboarding")), QJsonValue(true));
        QCOMPARE(written.value(QStringLiteral("recentPaths")), QJsonValue(QJsonArray{QStringLiteral("/srv/a")}));
        QCOMPARE(PelkTest::readFile(Paths::dataFile(QStringLiteral("shortcuts.json"))), QByteArray("{\"goHome\":\"cmd+shift+h\"}"));
        // The open pane has to follow the reset without being rebuilt.
        QCOMPARE(fixture.pane.recentsLimitReadout()->text(), QStringLiteral("25"));
    }

    // "Reset" in the onboarding row asks; "Cancel" writes nothing, "Confirm reset" writes
    // false to both first-run flags and hides the question.
    void onboardingResetWritesBothFlags()
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setBool(QStringLiteral("permissionsOnboardingCompleted"), true);
        defaults.setBool(QStringLiteral("pelk.hasSeenOnboarding"), true);
        PrivacyFixture fixture;
        // isVisible() is true only when the ancestors are shown as well, so the pane must be on
        // screen for the checks on the question, which is a widget inside it and not a dialog.
        fixture.pane.show();
        QWidget *question = fixture.pane.findChild<QWidget *>(QStringLiteral("onboardingConfirmation"));
        QVERIFY(question->isHidden());
        QTest::keyClick(fixture.button(QStringLiteral("resetOnboarding")), Qt::Key_Space);
        QVERIFY(question->isVisible());
        QTest::keyClick(fixture.button(QStringLiteral("cancelOnboardingReset")), Qt::Key_Space);
        QVERIFY(question->isHidden());
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("pelk.hasSeenOnboarding")), QJsonValue(true));
        QTest::keyClick(fixture.button(QStringLiteral("resetOnboarding")), Qt::Key_Space);
        QTest::keyClick(fixture.button(QStringLiteral("confirmOnboardingReset")), Qt::Key_Space);
        QVERIFY(question->isHidden());
        const QJsonObject written = PelkTest::writtenDefaults();
        QCOMPARE(written.value(QStringLiteral("permissionsOnboardingCompleted")), QJsonValue(false));
        QCOMPARE(written.value(QStringLiteral("pelk.hasSeenOnboarding")), QJsonValue(false));
    }

    // The list names the files Pelk really writes, where they are; the button makes the data
    // folder when missing and reveals it.
    void theDataLocationIsTheRealOne()
    {
        PelkTest::PrivateFileManagerBus bus;
        if (!bus.started())
            QSKIP("dbus-daemon is not available");
        const QString home = PelkTest::HomeFolders::home();
        const QStringList lines = PrivacySettingsView::savedLocally();
        // Including the separator after the path means a longer path with the same beginning would
        // not match. The positions in the list are part of the check.
        QVERIFY(lines.at(0).startsWith(QStringLiteral("~/.config/Pelk/com.morvid.pelk.json — ")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("~/.local/share/Pelk/shortcuts.json — ")));
        QVERIFY(lines.at(3).startsWith(QStringLiteral("~/.cache/Pelk/shell_history.jsonl — ")));
        // Ties the displayed text to the path the defaults really use, with "~" standing for the
        // test's home folder.
        QCOMPARE(UserDefaults::standard().filePath(), home + QStringLiteral("/.config/Pelk/com.morvid.pelk.json"));

        // Removed so that the folder found at the end can only have been made after this point.
        QDir(Paths::dataDir()).removeRecursively();
        SettingsContext context;
        const QDBusConnection client = bus.client();
        // Sends the request over the private bus in place of the desktop's own. The connection is
        // captured by value, so the callback keeps its own handle to it.
        context.reveal = [client](const QList<QUrl> &items) { FileManagerReveal::reveal(items, client); };
        PrivacyFixture fixture(context);
        QTest::keyClick(fixture.button(QStringLiteral("revealDataFolder")), Qt::Key_Space);
        // nextCall() waits up to ten seconds and returns an empty list if no request came, which
        // fails the comparison.
        QCOMPARE(bus.nextCall(), QStringList{QUrl::fromLocalFile(home + QStringLiteral("/.local/share/Pelk")).toString()});
        QVERIFY(QFileInfo(Paths::dataDir()).isDir());
    }
};

PELK_TEST_CLASS(PrivacySettingsTest)
#include "PrivacySettingsTest.moc"
