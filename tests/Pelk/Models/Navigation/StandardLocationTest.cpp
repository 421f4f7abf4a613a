/*
 * Checks the fixed set of standard places: their raw names, shortcuts, icons and labels, the URLs
 * they have on this desktop, and what activating one does to the active tab. Places without a
 * counterpart here have no URL, and activating such a place changes nothing. The user defaults are
 * reset before each test, since activation also writes the new path there.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Navigation/StandardLocation.h"

#include <QTest>

using namespace Pelk;

class StandardLocationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    void vocabulary()
    {
        // The count is fixed on purpose: adding or removing a place makes this check fail until
        // the number is updated.
        QCOMPARE(allCases<StandardLocation>().size(), 10);
        // Raw names are matched with their case, so the capitalised form finds no place.
        QVERIFY(!fromRawValue<StandardLocation>(QStringLiteral("Desktop")));
        QCOMPARE(fromRawValue<StandardLocation>(QStringLiteral("iCloudDrive")),
                 std::optional<StandardLocation>(StandardLocation::iCloudDrive));
        QCOMPARE(StandardLocations::shortcutDisplay(StandardLocation::downloads), QStringLiteral("Ctrl+Alt+L"));
        QCOMPARE(StandardLocations::shortcutDisplay(StandardLocation::network), QStringLiteral("Ctrl+Shift+K"));
        // This is the key alone; shortcutDisplay() gives the whole combination with its modifiers.
        QCOMPARE(StandardLocations::keyboardShortcut(StandardLocation::home), QStringLiteral("h"));
        QCOMPARE(StandardLocations::iconName(StandardLocation::documents), QStringLiteral("doc.text"));
    }

    void placesOfThisDesktop()
    {
        const QString home = PelkTest::HomeFolders::home();
        QCOMPARE(StandardLocations::url(StandardLocation::documents), std::optional<QUrl>(QUrl::fromLocalFile(home + QStringLiteral("/Documents"))));
        QCOMPARE(StandardLocations::url(StandardLocation::home), std::optional<QUrl>(QUrl::fromLocalFile(home)));
        QCOMPARE(StandardLocations::url(StandardLocation::computer), std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/"))));
        // Just the end of the path is compared, because the folder above it depends on the user's
        // session.
        QVERIFY(StandardLocations::url(StandardLocation::network)->toLocalFile().endsWith(QStringLiteral("/gvfs")));
        // Being unavailable and having no URL go together, so callers must be ready for an empty
        // result from url().
        for (StandardLocation missing : {StandardLocation::iCloudDrive, StandardLocation::utilities, StandardLocation::airDrop}) {
            QVERIFY(!StandardLocations::isAvailable(missing));
            QVERIFY(!StandardLocations::url(missing));
        }
        // Names of the other desktop are put in this desktop's terms.
        QCOMPARE(StandardLocations::displayName(StandardLocation::iCloudDrive), QStringLiteral("Cloud Drive"));
        QCOMPARE(StandardLocations::displayName(StandardLocation::airDrop), QStringLiteral("Nearby Sharing"));
        QCOMPARE(StandardLocations::displayName(StandardLocation::downloads), QStringLiteral("Downloads"));
    }

    void activating()
    {
        AppState app(PelkTest::windowStores());
        // Activation has to move this same tab: if it opened another one instead, the URL checks
        // below would fail.
        TabState *tab = app.activePane()->activeTab();
        // A folder that does not exist is still gone to.
        StandardLocations::activate(StandardLocation::desktop, app);
        const QUrl desktop = *StandardLocations::url(StandardLocation::desktop);
        QCOMPARE(tab->url(), desktop);
        // Going to a place is also saved, as a plain local path and not as a URL.
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("lastPanePaths")), desktop.toLocalFile());
        // This place has no URL, so the tab stays on the folder reached before.
        StandardLocations::activate(StandardLocation::airDrop, app);
        QCOMPARE(tab->url(), desktop);
    }
};

PELK_TEST_CLASS(StandardLocationTest)
#include "StandardLocationTest.moc"
