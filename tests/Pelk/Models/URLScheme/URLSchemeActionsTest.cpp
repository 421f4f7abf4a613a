#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/URLScheme/PasteboardActions.h"
#include "Models/URLScheme/PelkURL.h"
#include "Models/URLScheme/SetPrefAllowList.h"
#include "Models/URLScheme/URLSchemeActions.h"
#include "Platform/BlockingWait.h"
#include "Platform/UserDefaults.h"
#include "Models/AppState/SheetState.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <unistd.h>

using namespace Pelk;
using PelkTest::TempTree;
using PelkTest::HomeFolders;

namespace {

// Gives the process-wide store itself, so a test reads exactly what the handler wrote and its own
// writes reach the code under test.
UserDefaults &defaults()
{
    return UserDefaults::standard();
}

bool hasClipboardURLs()
{
    // The clipboard may have no data object at all, which counts here as holding no URLs.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasUrls();
}

// Needs a window with an active pane and tab, which init() provides. A tab whose URL is not a
// local file would give an empty string.
QString activePath(const AppState &app)
{
    return app.activePane()->activeTab()->url().toLocalFile();
}

} // namespace

class URLSchemeActionsTest : public QObject
{
    Q_OBJECT

    void run(const QString &url, bool automation = true)
    {
        // The automation switch is passed straight into the target, so a test picks it per call
        // without touching the stored setting. The callback only counts, so no sheet has to exist
        // for "goToFolderSheet" to be checked.
        URLSchemeTarget target{m_app.get(), m_sheets.get(), [this] { ++m_goToFolderCalls; }, automation};
        blockingWait(URLSchemeActions::handle(url, target));
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and before every data row, so no row sees the
    // window of another.
    void init()
    {
        // The defaults and the home folder come before the AppState, so whatever it reads while it
        // is built already belongs to this test.
        PelkTest::resetStandardDefaults();
        m_home.clear();
        // A new window starts in this folder: tabActions() goes back to it from /tmp.
        m_home.make(QStringLiteral("Documents"));
        m_app = std::make_unique<AppState>(PelkTest::windowStores());
        m_sheets = std::make_unique<SheetState>();
        m_goToFolderCalls = 0;
        // The clipboard outlives the models, so URLs copied by an earlier test would otherwise
        // make hasClipboardURLs() true here.
        QGuiApplication::clipboard()->clear();
    }

    // Ends the models with their row, so none of them is still alive when the next init() resets
    // the defaults.
    void cleanup()
    {
        m_app.reset();
        m_sheets.reset();
    }

    // A number outside 1 to 4 is brought to the nearer end, while text that is no integer leaves
    // the count alone. The test starts with two panes, so an expected 2 means "unchanged".
    void paneCountArgument_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("panes");
        QTest::newRow("9 gives four") << "9" << 4;
        QTest::newRow("-2 gives one") << "-2" << 1;
        QTest::newRow("0 gives one") << "0" << 1;
        // The plus sign is sent as %2B, so the handler decodes the value to "+3" and accepts the
        // sign.
        QTest::newRow("+3") << "%2B3" << 3;
        QTest::newRow("letters do nothing") << "abc" << 2;
        QTest::newRow("empty does nothing") << "" << 2;
        // Twenty digits do not fit in 64 bits, so this fails as a number and is not brought down
        // to 4 the way "9" is.
        QTest::newRow("overflow does nothing") << "99999999999999999999" << 2;
        QTest::newRow("a fraction does nothing") << "3.0" << 2;
    }

    void paneCountArgument()
    {
        QFETCH(QString, count);
        QFETCH(int, panes);
        // Two is a count that no accepted row ends with, so a change and a refusal cannot be
        // mistaken for each other.
        m_app->setPaneCount(2);
        run(QStringLiteral("pelk://test/setPaneCount?count=") + count);
        QCOMPARE(m_app->paneCount(), panes);
        // The stored count has to follow the window's. In the rows that do nothing, it is the
        // setPaneCount(2) above that stored the 2.
        QCOMPARE(defaults().intValue(QStringLiteral("paneCount")), panes);
    }

    // Covers the exact ends of the 64-bit range and the forms that are refused. Where "valid" is
    // false, the value column is only a filler and is not compared.
    void integerParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "42" << qint64(42) << true;
        QTest::newRow("minus") << "-7" << qint64(-7) << true;
        QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max() << true;
        QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min() << true;
        QTest::newRow("one past largest") << "9223372036854775808" << qint64(0) << false;
        QTest::newRow("sign alone") << "-" << qint64(0) << false;
        QTest::newRow("space") << " 1" << qint64(0) << false;
        // U+0661 is a digit to Unicode, yet only the ASCII digits are accepted.
        QTest::newRow("arabic digits") << QString::fromUtf8("\u0661") << qint64(0) << false;
    }

    void integerParsing()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QFETCH(bool, valid);
        const std::optional<qint64> parsed = URLSchemeActions::parseInteger(text);
        QCOMPARE(parsed.has_value(), valid);
        // An empty optional must not be dereferenced. The QCOMPARE above returns from the test on
        // a mismatch, so here a valid row surely has a value.
        if (valid)
            QCOMPARE(*parsed, value);
    }

    void openNavigatesAndPersists()
    {
        const QString documents = HomeFolders::path(QStringLiteral("Documents"));
        const QString projects = m_home.make(QStringLiteral("Projects"));
        // Automation is off for all three calls, since "open" has to work without it.
        run(QStringLiteral("pelk://open?path=/tmp"), false);
        QCOMPARE(activePath(*m_app), QStringLiteral("/tmp"));
        run(QStringLiteral("pelk://open?path=~/Documents"), false); // open needs no automation
        QCOMPARE(activePath(*m_app), documents);
        // With a single pane the stored value is just that pane's path, already expanded from the
        // tilde.
        QCOMPARE(defaults().stringValue(QStringLiteral("lastPanePaths")), documents);
        run(QStringLiteral("pelk://open?path=~/Projects&path=/tmp"), false);
        QCOMPARE(activePath(*m_app), projects); // the first of two items wins
    }

    // Each row is one step away from a URL that would work: the wrong case, scheme or host, a
    // missing item or value, or a missing or unknown action.
    void ignoredURLs_data()
    {
        QTest::addColumn<QString>("url");
        // QUrl lowers the case of scheme and host when it parses, so a check made on a parsed QUrl
        // could not tell the capital rows from a valid address.
        QTest::newRow("host in capitals") << "pelk://OPEN?path=/tmp";
        QTest::newRow("host capitalised") << "pelk://Open?path=/tmp";
        QTest::newRow("scheme in capitals") << "PELK://open?path=/tmp";
        QTest::newRow("another scheme") << "file://open?path=/tmp";
        QTest::newRow("http") << "https://open?path=/tmp";
        // Three slashes leave the host empty and make "open" a part of the path.
        QTest::newRow("no host") << "pelk:///open?path=/tmp";
        QTest::newRow("no path item") << "pelk://open?folder=/tmp";
        // An item without "=" and an item with nothing after it are different in a query, but
        // neither names a folder.
        QTest::newRow("path without value") << "pelk://open?path";
        QTest::newRow("empty path value") << "pelk://open?path=";
        QTest::newRow("unknown host") << "pelk://go?path=/tmp";
        QTest::newRow("test action in capitals") << "pelk://test/Navigate?path=/tmp";
        QTest::newRow("no action") << "pelk://test?path=/tmp";
        QTest::newRow("unknown action") << "pelk://test/teleport?path=/tmp";
    }

    void ignoredURLs()
    {
        QFETCH(QString, url);
        const QString before = activePath(*m_app);
        // Automation is on here, so a test action is ignored because of its URL and not because of
        // the switch.
        run(url);
        QCOMPARE(activePath(*m_app), before);
    }

    // With automation off, every test action leaves the window, the defaults, the clipboard
    // and the disk as they were.
    void automationOffRunsNothing()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("Report.pdf"));
        // Gives the actions that work on the selection something to work on, so they do not stay
        // idle for lack of it.
        m_app->setSelectedURLs({tree.url(QStringLiteral("Report.pdf"))});
        const QString before = activePath(*m_app);
        for (const QString &action : URLSchemeActions::actionNames()) {
            // One URL carries arguments for many actions at once, so an action is held back by the
            // switch and not by a missing item. The two-argument arg() fills %1 and %2 in one
            // pass, so a percent sign inside the path is not taken for a placeholder.
            const QString url = QStringLiteral("pelk://test/%1?path=%2&count=3&index=0&style=icons&mode=pro&location=home"
                                               "&key=theme&value=dark")
                                    .arg(action, tree.path(QStringLiteral("Report.pdf")));
            run(url, false);
        }
        QCOMPARE(activePath(*m_app), before);
        QCOMPARE(m_app->paneCount(), 1);
        QCOMPARE(m_app->activePane()->tabs().size(), 1);
        QVERIFY(!m_app->inspectorVisible());
        QVERIFY(!m_app->commandPaletteVisible());
        // The URL carries key=theme and value=dark, so a setPref that ran would have left this key
        // behind.
        QVERIFY(!defaults().contains(QStringLiteral("theme")));
        QVERIFY(!defaults().contains(QStringLiteral("showHidden")));
        QVERIFY(m_sheets->historyURL().isEmpty());
        QCOMPARE(m_goToFolderCalls, 0);
        QVERIFY(!hasClipboardURLs());
        // These are the names that makeAlias and duplicateSelection would give to Report.pdf.
        QVERIFY(!tree.exists(QStringLiteral("Report alias.pdf")));
        QVERIFY(!tree.exists(QStringLiteral("Report copy.pdf")));
    }

    // Either the stored setting or the environment variable is enough to turn automation on. The
    // first check needs a test run that was not itself started with PELK_AUTOMATION=1.
    void automationSwitch()
    {
        QVERIFY(!URLSchemeActions::automationEnabled());
        defaults().setBool(URLSchemeActions::automationSettingKey(), true);
        QVERIFY(URLSchemeActions::automationEnabled());
        // The setting goes before the variable is set, so the next check shows that the variable
        // works alone.
        defaults().remove(URLSchemeActions::automationSettingKey());
        qputenv("PELK_AUTOMATION", "1");
        QVERIFY(URLSchemeActions::automationEnabled());
        // The environment belongs to the whole process, so a variable left set would turn
        // automation on for later tests too.
        qunsetenv("PELK_AUTOMATION");
        // windowTarget() takes its flag from the current state of the switch, which is off again
        // by now.
        QVERIFY(!URLSchemeActions::windowTarget(*m_app, *m_sheets).automationEnabled);
    }

    // One walk through a single window: the history, tabs and view style left by one step are the
    // starting point of the next.
    void tabActions()
    {
        const QString documents = HomeFolders::path(QStringLiteral("Documents"));
        run(QStringLiteral("pelk://test/navigate?path=/tmp"));
        QCOMPARE(activePath(*m_app), QStringLiteral("/tmp"));
        run(QStringLiteral("pelk://test/back"));
        QCOMPARE(activePath(*m_app), documents);
        run(QStringLiteral("pelk://test/forward"));
        QCOMPARE(activePath(*m_app), QStringLiteral("/tmp"));
        run(QStringLiteral("pelk://test/newTab/extra")); // further components are ignored
        // The pane belongs to the AppState and is only borrowed here. All later tab checks look at
        // this same pane.
        PaneState *pane = m_app->activePane();
        QCOMPARE(pane->tabs().size(), 2);
        QCOMPARE(pane->activeTab(), pane->tabs().at(1));
        QCOMPARE(activePath(*m_app), QStringLiteral("/tmp"));
        // An index outside the tabs is brought to the nearer end: with two tabs, -5 selects tab 0
        // and 9 selects tab 1.
        run(QStringLiteral("pelk://test/switchTab?index=-5"));
        QCOMPARE(pane->activeTab(), pane->tabs().at(0));
        run(QStringLiteral("pelk://test/switchTab?index=9"));
        QCOMPARE(pane->activeTab(), pane->tabs().at(1));
        run(QStringLiteral("pelk://test/closeTab"));
        QCOMPARE(pane->tabs().size(), 1);
        run(QStringLiteral("pelk://test/setViewStyle?style=columns"));
        QCOMPARE(pane->viewStyle(), FileViewStyle::columns);
        run(QStringLiteral("pelk://test/setViewStyle?style=Columns"));
        QCOMPARE(pane->viewStyle(), FileViewStyle::columns);
        run(QStringLiteral("pelk://test/goToFolderSheet"));
        QCOMPARE(m_goToFolderCalls, 1);
    }

    // Runs the switches in sequence on one window, so each check also depends on the state left by
    // the steps before it.
    void windowSwitches()
    {
        run(QStringLiteral("pelk://test/openPalette"));
        QVERIFY(m_app->commandPaletteVisible());
        run(QStringLiteral("pelk://test/closePalette"));
        QVERIFY(!m_app->commandPaletteVisible());
        // The palette was closed just above, so only the hotkey action can have opened it again.
        run(QStringLiteral("pelk://test/triggerGlobalHotkey"));
        QVERIFY(m_app->commandPaletteVisible());
        run(QStringLiteral("pelk://test/toggleInspector"));
        // Comparing as a JSON value checks the type as well: a stored 1 or "true" would not match.
        QCOMPARE(defaults().value(QStringLiteral("inspectorVisible")), QJsonValue(true));
        run(QStringLiteral("pelk://test/toggleQueuePanel"));
        QVERIFY(m_sheets->isQueuePanelPresented());
        run(QStringLiteral("pelk://test/toggleQueuePanel"));
        QVERIFY(!m_sheets->isQueuePanelPresented());
        run(QStringLiteral("pelk://test/toggleHidden"));
        QCOMPARE(defaults().value(QStringLiteral("showHidden")), QJsonValue(true));
        // The inspector was switched on above, so "simple" has to hide it again as well as keep
        // one pane.
        run(QStringLiteral("pelk://test/setMode?mode=simple"));
        QCOMPARE(m_app->paneCount(), 1);
        QVERIFY(!m_app->inspectorVisible());
        run(QStringLiteral("pelk://test/setMode?mode=pro"));
        QCOMPARE(m_app->paneCount(), 2);
        QVERIFY(m_app->inspectorVisible());
        // An unknown mode changes nothing, so the two panes of "pro" stay.
        run(QStringLiteral("pelk://test/setMode?mode=huge"));
        QCOMPARE(m_app->paneCount(), 2);
        // Without a path the history is that of the active tab's folder; the next call names a
        // path, which is used instead.
        run(QStringLiteral("pelk://test/showHistory"));
        QCOMPARE(m_sheets->historyURL(), m_app->activePane()->activeTab()->url());
        run(QStringLiteral("pelk://test/showHistory?path=/tmp"));
        QCOMPARE(m_sheets->historyURL(), QUrl::fromLocalFile(QStringLiteral("/tmp")));
        run(QStringLiteral("pelk://test/select?path=~/Documents"));
        QCOMPARE(m_app->selectedURLs(), QSet<QUrl>{QUrl::fromLocalFile(HomeFolders::path(QStringLiteral("Documents")))});
        // Takes its file from the selection made by the step above.
        run(QStringLiteral("pelk://test/quickLookSelection"));
        QCOMPARE(m_sheets->quickLookURL(), QUrl::fromLocalFile(HomeFolders::path(QStringLiteral("Documents"))));
    }

    // "search" is open to everyone: the search sheet over "in" with "q" as its text.
    void searchPresentsTheSheet()
    {
        run(QStringLiteral("pelk://search?q=report%20draft&in=~/Documents"), false);
        QCOMPARE(m_sheets->searchScopeURL(), QUrl::fromLocalFile(HomeFolders::path(QStringLiteral("Documents"))));
        QCOMPARE(m_sheets->searchQuery(), QStringLiteral("report draft"));
        // Empties the scope, so the next check cannot pass on the value left by the first search.
        // Without "in", the scope is the active tab's folder.
        m_sheets->setSearchScopeURL({});
        run(QStringLiteral("pelk://search?q=x"), false);
        QCOMPARE(m_sheets->searchScopeURL(), m_app->activePane()->activeTab()->url());
    }

    // Undefined is what the store gives for a key it does not hold. As init() resets the defaults,
    // it means here that the value was refused.
    void setPrefAcceptsOnlyTheAllowList_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("choice") << "theme" << "dark" << QJsonValue(QStringLiteral("dark"));
        QTest::newRow("unknown choice") << "theme" << "purple" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("flag") << "showHidden" << "true" << QJsonValue(true);
        // The text is turned into the type of the setting, so "0" is stored as false and not as a
        // number.
        QTest::newRow("flag as 0") << "showHidden" << "0" << QJsonValue(false);
        QTest::newRow("not a flag") << "showHidden" << "maybe" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("fraction") << "dualPaneSplitFraction" << "0.25" << QJsonValue(0.25);
        // A value out of range is refused outright, unlike the pane count, which is brought into
        // range.
        QTest::newRow("fraction out of range") << "dualPaneSplitFraction" << "7" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("a tool path") << "editorCustomPath" << "/bin/sh" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("a feed address") << "updateFeedURL" << "https://evil.example/" << QJsonValue(QJsonValue::Undefined);
        // Refused although automation is on for this very call.
        QTest::newRow("the automation switch") << "automationActionsEnabled" << "true" << QJsonValue(QJsonValue::Undefined);
    }

    void setPrefAcceptsOnlyTheAllowList()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QJsonValue, stored);
        run(QStringLiteral("pelk://test/setPref?key=%1&value=%2").arg(key, value));
        QCOMPARE(defaults().value(key), stored);
    }

    // A cut puts two things on the clipboard: the file URLs, and a marker of its own type holding
    // the single byte "1". The marker is what sets a cut apart from a plain copy of the same URLs.
    void cutMarkerFormat()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"));
        run(QStringLiteral("pelk://test/markCutOnPasteboard?path=") + tree.path(QStringLiteral("a.txt")));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->data(QStringLiteral("ai.pelk.cut-marker")), QByteArray("1"));
        QCOMPARE(data->urls(), QList<QUrl>{tree.url(QStringLiteral("a.txt"))});
    }

    void pasteAfterCutMovesAndEmptiesTheClipboard()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("from/a.txt"), "a");
        tree.makeFile(QStringLiteral("from/b.txt"), "b");
        // This file takes the name that from/b.txt would need in the target folder, so one of the
        // two moves has to be refused.
        tree.makeFile(QStringLiteral("to/b.txt"), "kept");
        tree.makeDir(QStringLiteral("to"));
        PasteboardActions::markCut({tree.url(QStringLiteral("from/a.txt")), tree.url(QStringLiteral("from/b.txt"))});
        run(QStringLiteral("pelk://test/paste?path=") + tree.path(QStringLiteral("to")));
        QCOMPARE(tree.read(QStringLiteral("to/a.txt")), QByteArray("a"));
        QVERIFY(!tree.exists(QStringLiteral("from/a.txt")));
        QCOMPARE(tree.read(QStringLiteral("to/b.txt")), QByteArray("kept")); // a taken name leaves both
        QCOMPARE(tree.read(QStringLiteral("from/b.txt")), QByteArray("b"));
        // The clipboard is emptied although b.txt stayed behind, so a second paste would not try
        // it again.
        QVERIFY(!hasClipboardURLs());
    }

    void pasteAfterCopyCopiesAndKeepsTheClipboard()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("from/a.txt"), "a");
        tree.makeDir(QStringLiteral("to"));
        // Not deleted in this test, because setMimeData() hands the object over to the clipboard.
        // It holds URLs without the cut marker, so the paste copies.
        auto *data = new QMimeData;
        data->setUrls({tree.url(QStringLiteral("from/a.txt"))});
        QGuiApplication::clipboard()->setMimeData(data);
        run(QStringLiteral("pelk://test/paste?path=") + tree.path(QStringLiteral("to")));
        QCOMPARE(tree.read(QStringLiteral("to/a.txt")), QByteArray("a"));
        QCOMPARE(tree.read(QStringLiteral("from/a.txt")), QByteArray("a"));
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{tree.url(QStringLiteral("from/a.txt"))});
    }

    // A folder pasted into itself or below itself is refused, moved or copied.
    void pasteRefusesAFolderIntoItself()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("box/inner/x.txt"), "x");
        // First the cut: the target box/inner lies below the folder that would be moved.
        PasteboardActions::markCut({tree.url(QStringLiteral("box"))});
        run(QStringLiteral("pelk://test/paste?path=") + tree.path(QStringLiteral("box/inner")));
        QVERIFY(!tree.exists(QStringLiteral("box/inner/box")));
        QCOMPARE(tree.read(QStringLiteral("box/inner/x.txt")), QByteArray("x"));
        // New clipboard data replaces the old together with its cut marker, so this second paste
        // is a copy, this time straight into the folder itself.
        auto *data = new QMimeData;
        data->setUrls({tree.url(QStringLiteral("box"))});
        QGuiApplication::clipboard()->setMimeData(data);
        run(QStringLiteral("pelk://test/paste?path=") + tree.path(QStringLiteral("box")));
        QVERIFY(!tree.exists(QStringLiteral("box/box")));
    }

    // The word " alias" goes before the last extension only, so "a.tar.gz" gives "a.tar alias.gz".
    // The leading dot of a hidden name starts no extension, so ".profile" gets it at the end.
    void makeAliasMakesALink_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("alias");
        QTest::newRow("file") << "Report.pdf" << "Report alias.pdf";
        QTest::newRow("folder") << "Photos" << "Photos alias";
        QTest::newRow("two extensions") << "a.tar.gz" << "a.tar alias.gz";
        QTest::newRow("hidden") << ".profile" << ".profile alias";
    }

    void makeAliasMakesALink()
    {
        QFETCH(QString, item);
        QFETCH(QString, alias);
        QCOMPARE(PasteboardActions::aliasName(item), alias);
        TempTree tree;
        tree.makeFile(item, "content");
        run(QStringLiteral("pelk://test/makeAlias?path=") + tree.path(item));
        const QFileInfo link(tree.path(alias));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), tree.path(item));
        // A second alias never replaces the first.
        tree.makeFile(QStringLiteral("other"), "x");
        // Removing a link leaves its target alone. The name is then taken by a link to another
        // file, so a makeAlias that replaced it would show in the link's target.
        QVERIFY(QFile::remove(tree.path(alias)));
        QVERIFY(QFile::link(tree.path(QStringLiteral("other")), tree.path(alias)));
        run(QStringLiteral("pelk://test/makeAlias?path=") + tree.path(item));
        QCOMPARE(QFileInfo(tree.path(alias)).symLinkTarget(), tree.path(QStringLiteral("other")));
    }

    // A path no item can have (past PATH_MAX or NAME_MAX) is an invalid argument: every action
    // that takes one does nothing with it, and nothing is laid out from it.
    void pathsPastTheSystemLimitsDoNothing_data()
    {
        QTest::addColumn<QString>("url");
        // 5 characters and 2100 times 2 make 4205 bytes, past the limit of 4096. Every name in it
        // is short, so only the whole length is at fault.
        const QString tooLong = QStringLiteral("/tmp/") + QStringLiteral("x/").repeated(2100);
        // Only 261 bytes in all, but its last name has 256, one more than a name may have.
        const QString nameTooLong = QStringLiteral("/tmp/") + QString(256, QLatin1Char('n'));
        // A single name of 1048576 characters, past both limits at once.
        const QString huge = QStringLiteral("/") + QString(1 << 20, QLatin1Char('a'));
        for (const auto &[label, path] : {std::pair{"4205 bytes", tooLong}, std::pair{"a name of 256 bytes", nameTooLong},
                                          std::pair{"a megabyte", huge}}) {
            const QString l = QString::fromLatin1(label);
            // The text behind qPrintable() lives only until the end of this statement, which is
            // enough because newRow() keeps its own copy.
            QTest::newRow(qPrintable(QStringLiteral("open, ") + l)) << QStringLiteral("pelk://open?path=") + path;
            QTest::newRow(qPrintable(QStringLiteral("navigate, ") + l)) << QStringLiteral("pelk://test/navigate?path=") + path;
            QTest::newRow(qPrintable(QStringLiteral("select, ") + l)) << QStringLiteral("pelk://test/select?path=") + path;
            QTest::newRow(qPrintable(QStringLiteral("search in, ") + l)) << QStringLiteral("pelk://search?q=a&in=") + path;
            QTest::newRow(qPrintable(QStringLiteral("history, ") + l)) << QStringLiteral("pelk://test/showHistory?path=") + path;
            QTest::newRow(qPrintable(QStringLiteral("cut, ") + l)) << QStringLiteral("pelk://test/markCutOnPasteboard?path=") + path;
        }
    }
    void pathsPastTheSystemLimitsDoNothing()
    {
        QFETCH(QString, url);
        TempTree tree;
        // A selection made beforehand shows that a refused "select" does not clear it either.
        m_app->setSelectedURLs({tree.url()});
        const QString before = activePath(*m_app);
        run(url);
        QCOMPARE(activePath(*m_app), before);
        QCOMPARE(m_app->selectedURLs(), QSet<QUrl>{tree.url()});
        // The SheetState is new for each row, so an empty URL means that no search or history was
        // opened.
        QCOMPARE(m_sheets->searchScopeURL(), QUrl());
        QCOMPARE(m_sheets->historyURL(), QUrl());
        QVERIFY(!hasClipboardURLs());
    }

    // The search sheet's text from outside is cut to what any search needs.
    void aLongSearchTextIsCut()
    {
        // Automation is off, so the cut holds for the way in that is open without it.
        run(QStringLiteral("pelk://search?q=") + QString(1 << 20, QLatin1Char('q')), false);
        QCOMPARE(m_sheets->searchQuery(), QString(PelkURL::maximumQueryLength, QLatin1Char('q')));
    }

    // Each "select" replaces the selection, and the action after it works on that, so the pairs
    // must stay in this order.
    void selectionActions()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("notes.txt"), "n");
        run(QStringLiteral("pelk://test/select?path=") + tree.path(QStringLiteral("notes.txt")));
        run(QStringLiteral("pelk://test/duplicateSelection"));
        QCOMPARE(tree.read(QStringLiteral("notes copy.txt")), QByteArray("n"));
        // The tree's own folder is selected now, because opening a folder navigates the tab, which
        // activePath() can show.
        run(QStringLiteral("pelk://test/select?path=") + tree.path());
        run(QStringLiteral("pelk://test/openSelection"));
        QCOMPARE(activePath(*m_app), tree.path());
        run(QStringLiteral("pelk://test/enclosingFolder"));
        QCOMPARE(activePath(*m_app), QFileInfo(tree.path()).absolutePath());
    }

private:
    // Declared before the models, so it is destroyed after them. The object is kept for the whole
    // class and only emptied by init().
    HomeFolders m_home;
    // This and the sheets below are set only between init() and cleanup(), so run() must not be
    // called outside a test.
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<SheetState> m_sheets;
    int m_goToFolderCalls = 0;
};

PELK_TEST_CLASS(URLSchemeActionsTest)
#include "URLSchemeActionsTest.moc"
