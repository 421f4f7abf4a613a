/*
 * Drives the two scripting interfaces from outside the application and checks both the reply and
 * what became of the window. The bus is started once for the class, while a new shell is opened
 * and closed around every table row, so tabs, panes and selection do not carry over. Calls that
 * succeed are checked by polling the application state, since its change may follow the reply.
 * Refused paths are checked by sending a marker folder afterwards and looking for traces of
 * anything earlier.
 */
#include "TestRegistry.h"
#include "ScriptingBusFixture.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Platform/ScriptingBus.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListModel.h"
#include "Views/FileList/FileListView.h"
#include "Views/MainWindow.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"
#include "Views/Sheets/SearchSheet/SearchSheet.h"
#include "Views/Shell/ApplicationShell.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace Pelk;
using PelkTest::HomeFolders;

namespace {

// The two interfaces report refusals differently: in these tests scripting answers false for a bad
// path or mode, while shortcuts answers with a D-Bus error. Several slots branch on which one a
// row names.
const QString scripting = QStringLiteral("dev.pelk.Scripting");
const QString shortcuts = QStringLiteral("dev.pelk.Shortcuts");

QUrl folderURL(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

// The scripting suite as scripts reach it: Pelk's shell offscreen on a private session bus,
// called through busctl and gdbus.
class ScriptingBusTest : public QObject
{
    Q_OBJECT

    PelkTest::ScriptingBusFixture m_bus;
    HomeFolders m_folders;

    // Looked up afresh on each call, because a call under test may change which tab is active.
    TabState *activeTab() const { return m_bus.app()->activePane()->activeTab(); }

    // A call that sends nothing must leave the window as it was: a marker sent after it is
    // the only change, and whatever it sent would have arrived before the marker.
    void verifyNothingArrivedBefore(const QList<QUrl> &history)
    {
        // The marker must be a real folder with an absolute path, so that this Open is accepted
        // and leaves exactly one new history entry.
        const QString marker = m_folders.make(QStringLiteral("Marker"));
        QCOMPARE(m_bus.busctl(scripting, QStringLiteral("Open"), QStringLiteral("s"), {marker}).values, QJsonArray{true});
        QTRY_COMPARE(activeTab()->url(), folderURL(marker));
        // Comparing the whole history catches a stray navigation even though the marker has since
        // replaced it as the current folder. With a history of [home], the result must be [home,
        // Marker].
        QCOMPARE(activeTab()->history(), history + QList<QUrl>{folderURL(marker)});
        // These two checks cover what history cannot show: a tab opened by NewTab and a sheet
        // presented by Search.
        QCOMPARE(m_bus.app()->activePane()->tabs().size(), 1);
        QVERIFY(!m_bus.shell()->mostRecentWindow()->findChild<SearchSheet *>());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips the whole class, so a machine without dbus-daemon reports skipped
        // tests rather than failures. The text from startBus() becomes the reason.
        if (const QString why = m_bus.startBus(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    // Qt Test calls init() and cleanup() around every data row, not once per slot, so each row has
    // its own shell.
    void init() { QVERIFY(m_bus.openShell()); }
    void cleanup()
    {
        // The shell is closed first, so that no window is still showing the folders when they are
        // removed.
        m_bus.closeShell();
        m_folders.clear();
    }
    void cleanupTestCase() { m_bus.stopBus(); }

    // Every character that means something in a URL query reaches the folder as it is named,
    // and a leading tilde is the home folder.
    void openAndNavigateReachTheFolderExactly_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonArray>("expected");
        // Each special character would go wrong if the path were treated as URL text: %41 would
        // decode to A, # would start a fragment, & and = would split a query, and + could turn
        // into a space.
        const QString typed = QStringLiteral("~/a&b c+d%41e#f=g");
        QTest::newRow("Open") << scripting << QStringLiteral("Open") << QJsonArray{true};
        QTest::newRow("Navigate") << scripting << QStringLiteral("Navigate") << QJsonArray{true};
        // The answer keeps the tilde, although the tab ends up at the expanded folder.
        QTest::newRow("OpenPath answers the path as typed") << shortcuts << QStringLiteral("OpenPath") << QJsonArray{typed};
        QTest::newRow("NavigateActivePane") << shortcuts << QStringLiteral("NavigateActivePane") << QJsonArray{};
    }
    void openAndNavigateReachTheFolderExactly()
    {
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(QJsonArray, expected);
        // The folder has the literal name, percent sign included. A path decoded once too often
        // would lead to another name and fail the final comparison.
        const QString folder = m_folders.make(QStringLiteral("a&b c+d%41e#f=g"));
        const auto reply = m_bus.busctl(interface, method, QStringLiteral("s"), {QStringLiteral("~/a&b c+d%41e#f=g")});
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.values, expected);
        QTRY_COMPARE(activeTab()->url(), folderURL(folder));
    }

    // A path that is not absolute once its tilde is expanded would be read against Pelk's own
    // working folder, and one past the system's limits (PATH_MAX bytes, a name past NAME_MAX)
    // names nothing: every verb refuses them and sends nothing.
    void pathsThatAreNotAbsoluteAreRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QStringList>("arguments");
        const QString relative = QStringLiteral("rel/x");
        QTest::newRow("Open") << QStringLiteral("Open") << QStringLiteral("s") << QStringList{relative};
        // An empty path counts as not absolute for Open. NewTab differs: there an empty location
        // means the current folder, as newTabOpensWhereAsked() shows.
        QTest::newRow("Open nothing") << QStringLiteral("Open") << QStringLiteral("s") << QStringList{QString()};
        QTest::newRow("Navigate") << QStringLiteral("Navigate") << QStringLiteral("s") << QStringList{relative};
        QTest::newRow("NewTab") << QStringLiteral("NewTab") << QStringLiteral("s") << QStringList{relative};
        // The path is the second argument of Search but the first of Commit, so the valid partner
        // ("q" or "m") sits on the other side.
        QTest::newRow("Search") << QStringLiteral("Search") << QStringLiteral("ss") << QStringList{QStringLiteral("q"), relative};
        QTest::newRow("Stage") << QStringLiteral("Stage") << QStringLiteral("s") << QStringList{relative};
        QTest::newRow("Commit") << QStringLiteral("Commit") << QStringLiteral("ss") << QStringList{relative, QStringLiteral("m")};
        // This is 5 + 2 × 2100 = 4205 bytes, past Linux's PATH_MAX of 4096, while every component
        // stays short. Only the total length can be the reason for the refusal.
        const QString tooLong = QStringLiteral("/tmp/") + QStringLiteral("x/").repeated(2100);
        // The opposite case: the whole path is short, but its one name has 256 bytes against a
        // NAME_MAX of 255. The tilde also makes the check cope with a path that needs expanding.
        const QString nameTooLong = QStringLiteral("~/") + QString(256, QLatin1Char('n'));
        for (const QString &path : {tooLong, nameTooLong}) {
            const char *which = path == tooLong ? "past PATH_MAX" : "a name past NAME_MAX";
            QTest::addRow("Open, %s", which) << QStringLiteral("Open") << QStringLiteral("s") << QStringList{path};
            QTest::addRow("Navigate, %s", which) << QStringLiteral("Navigate") << QStringLiteral("s") << QStringList{path};
            QTest::addRow("NewTab, %s", which) << QStringLiteral("NewTab") << QStringLiteral("s") << QStringList{path};
            QTest::addRow("Search, %s", which) << QStringLiteral("Search") << QStringLiteral("ss") << QStringList{QStringLiteral("q"), path};
            QTest::addRow("Stage, %s", which) << QStringLiteral("Stage") << QStringLiteral("s") << QStringList{path};
            QTest::addRow("Commit, %s", which) << QStringLiteral("Commit") << QStringLiteral("ss") << QStringList{path, QStringLiteral("m")};
        }
    }
    void pathsThatAreNotAbsoluteAreRefused()
    {
        QFETCH(QString, method);
        QFETCH(QString, signature);
        QFETCH(QStringList, arguments);
        // Taken before the call, so that a navigation the call should not have caused shows up as
        // an extra entry.
        const QList<QUrl> history = activeTab()->history();
        const auto reply = m_bus.busctl(scripting, method, signature, arguments);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        // The refusal is an ordinary reply carrying false, so ok is true; a D-Bus error would
        // already have failed the check above.
        QCOMPARE(reply.values, QJsonArray{false});
        verifyNothingArrivedBefore(history);
    }

    void shortcutsRefuseSuchPathsWithAnError_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("OpenPath") << QStringLiteral("OpenPath") << QStringList{QStringLiteral("rel/x")};
        QTest::newRow("OpenPath nothing") << QStringLiteral("OpenPath") << QStringList{QString()};
        QTest::newRow("NavigateActivePane") << QStringLiteral("NavigateActivePane") << QStringList{QStringLiteral("rel/x")};
        // The query is valid and the scope is not, so the error can only come from the second
        // argument.
        QTest::newRow("Search") << QStringLiteral("Search") << QStringList{QStringLiteral("q"), QStringLiteral("rel")};
        const QString tooLong = QStringLiteral("/tmp/") + QStringLiteral("x/").repeated(2100);
        const QString nameTooLong = QStringLiteral("/tmp/") + QString(256, QLatin1Char('n'));
        QTest::newRow("OpenPath past PATH_MAX") << QStringLiteral("OpenPath") << QStringList{tooLong};
        QTest::newRow("OpenPath, a name past NAME_MAX") << QStringLiteral("OpenPath") << QStringList{nameTooLong};
        QTest::newRow("NavigateActivePane past PATH_MAX") << QStringLiteral("NavigateActivePane") << QStringList{tooLong};
        QTest::newRow("NavigateActivePane, a name past NAME_MAX") << QStringLiteral("NavigateActivePane") << QStringList{nameTooLong};
        QTest::newRow("Search in a scope past PATH_MAX") << QStringLiteral("Search") << QStringList{QStringLiteral("q"), tooLong};
    }
    void shortcutsRefuseSuchPathsWithAnError()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, arguments);
        const QList<QUrl> history = activeTab()->history();
        // gdbus is used because it prints the error's D-Bus name along with its message, and the
        // check below needs both.
        const auto reply = m_bus.gdbus(shortcuts, method, arguments);
        QVERIFY(!reply.ok);
        QVERIFY2(reply.error.contains(QLatin1String("dev.pelk.Error.InvalidPath: Invalid path.")), qPrintable(reply.error));
        verifyNothingArrivedBefore(history);
    }

    // A path of 16 MiB (a call no command line can make) is refused as such, before any URL
    // or view is made of it: the window keeps answering and stays as it was.
    void hugePathsAreRefused_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("refusedWithError");
        QTest::newRow("Open") << scripting << QStringLiteral("Open") << false;
        QTest::newRow("NewTab") << scripting << QStringLiteral("NewTab") << false;
        QTest::newRow("OpenPath") << shortcuts << QStringLiteral("OpenPath") << true;
        QTest::newRow("NavigateActivePane") << shortcuts << QStringLiteral("NavigateActivePane") << true;
    }
    void hugePathsAreRefused()
    {
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(bool, refusedWithError);
        const QList<QUrl> history = activeTab()->history();
        // This client has a connection of its own, so the message travels over the bus from
        // another sender instead of sharing the connection Pelk is exported on.
        const QString clientName = QStringLiteral("pelk-scripting-huge-client");
        QDBusConnection client = QDBusConnection::connectToBus(m_bus.address(), clientName);
        QVERIFY(client.isConnected());
        QDBusMessage call = QDBusMessage::createMethodCall(ScriptingBus::serviceName(), ScriptingBus::objectPath(), interface, method);
        // A slash followed by 16 × 2^20 = 16,777,216 letters: absolute in form, so being relative
        // cannot be the reason for the refusal.
        const QString huge = QLatin1Char('/') + QString(16 << 20, QLatin1Char('a'));
        call << huge;
        // The call must be asynchronous. Pelk's shell lives in this same process and needs the
        // event loop to answer, so a blocking call here would hold up its own reply.
        QDBusPendingCallWatcher watcher(client.asyncCall(call, 300000));
        // The reply is delivered through the event loop, which does not run until wait(), so the
        // spy is in place before the signal can fire.
        QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
        QVERIFY(answered.wait(300000));
        const QDBusMessage reply = watcher.reply();
        // Closed before the comparisons, because a failing one returns at once and would leave the
        // connection registered under a name the next row uses again.
        QDBusConnection::disconnectFromBus(clientName);
        if (refusedWithError) {
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), ScriptingBus::invalidPathError());
            QCOMPARE(reply.errorMessage(), QStringLiteral("Invalid path."));
        } else {
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            // Comparing the whole list also checks that the reply holds one value and nothing
            // more.
            QCOMPARE(reply.arguments(), QVariantList{false});
        }
        verifyNothingArrivedBefore(history);
    }

    // SetMode lower-cases the name and trims nothing; SwitchMode takes the exact name.
    void modesSwitchByName_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("panes");
        QTest::addColumn<bool>("inspector");
        QTest::newRow("PRO") << scripting << QStringLiteral("PRO") << true << 2 << true;
        QTest::newRow("Dual") << scripting << QStringLiteral("Dual") << true << 2 << false;
        QTest::newRow("simple") << scripting << QStringLiteral("simple") << true << 1 << false;
        // Refused rows expect 3 panes and a visible inspector, which is the state the test sets
        // beforehand. Accepted rows expect 1 or 2 panes.
        QTest::newRow("trailing blank") << scripting << QStringLiteral("pro ") << false << 3 << true;
        QTest::newRow("empty") << scripting << QString() << false << 3 << true;
        QTest::newRow("shortcut pro") << shortcuts << QStringLiteral("pro") << true << 2 << true;
        QTest::newRow("shortcut simple") << shortcuts << QStringLiteral("simple") << true << 1 << false;
        QTest::newRow("shortcut Pro") << shortcuts << QStringLiteral("Pro") << false << 3 << true;
    }
    void modesSwitchByName()
    {
        QFETCH(QString, interface);
        QFETCH(QString, mode);
        QFETCH(bool, accepted);
        QFETCH(int, panes);
        QFETCH(bool, inspector);
        AppState *app = m_bus.app();
        // No mode in the table leads to three panes, so this start tells "refused, nothing
        // changed" from "accepted". With two panes, a refused "pro" would look the same as an
        // accepted one.
        app->setPaneCount(3);
        app->setInspectorVisible(true);
        if (interface == scripting) {
            // SetMode reports an unknown name as false in a normal reply, so ok is expected even
            // for refused rows. SwitchMode below fails the call itself.
            const auto reply = m_bus.busctl(interface, QStringLiteral("SetMode"), QStringLiteral("s"), {mode});
            QVERIFY2(reply.ok, qPrintable(reply.error));
            QCOMPARE(reply.values, QJsonArray{accepted});
        } else {
            const auto reply = m_bus.gdbus(interface, QStringLiteral("SwitchMode"), {mode});
            QCOMPARE(reply.ok, accepted);
            if (!accepted)
                QVERIFY2(reply.error.contains(QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")), qPrintable(reply.error));
        }
        QTRY_COMPARE(app->paneCount(), panes);
        QCOMPARE(app->inspectorVisible(), inspector);
    }

    // With a location the active tab moves there first, so the new tab opens there too.
    void newTabOpensWhereAsked_data()
    {
        QTest::addColumn<bool>("withLocation");
        QTest::newRow("at a location") << true;
        QTest::newRow("at the current folder") << false;
    }
    void newTabOpensWhereAsked()
    {
        QFETCH(bool, withLocation);
        PaneState *pane = m_bus.app()->activePane();
        const QUrl start = activeTab()->url();
        // The first tab is kept by pointer, because activeTab() returns the new one after the call
        // and the old tab's folder has to be checked as well.
        TabState *first = activeTab();
        const QString folder = m_folders.make(QStringLiteral("x"));
        const QString location = withLocation ? folder : QString();
        const auto reply = m_bus.busctl(scripting, QStringLiteral("NewTab"), QStringLiteral("s"), {location});
        QCOMPARE(reply.values, QJsonArray{true});
        QTRY_COMPARE(pane->tabs().size(), 2);
        // Both tabs share one expectation: with a location the first tab has moved to it too, and
        // without one both stay at the starting folder.
        const QUrl expected = withLocation ? folderURL(folder) : start;
        QVERIFY(activeTab() != first);
        QCOMPARE(activeTab()->url(), expected);
        QCOMPARE(first->url(), expected);
    }

    void selectionIsTheWindowsSelection_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("selected");
        QTest::newRow("ListSelection") << scripting << QStringLiteral("ListSelection") << true;
        // The rows without a selection rely on the fresh shell having none, and expect an empty
        // list rather than an error.
        QTest::newRow("ListSelection, none") << scripting << QStringLiteral("ListSelection") << false;
        QTest::newRow("GetSelection") << shortcuts << QStringLiteral("GetSelection") << true;
        QTest::newRow("GetSelection, none") << shortcuts << QStringLiteral("GetSelection") << false;
    }
    void selectionIsTheWindowsSelection()
    {
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(bool, selected);
        // Names of this row's own: the last row's folders of the same names were removed, and
        // their late removal events must not reach this row's rows.
        static int round = 0;
        // The counter is static because each row is a separate call of this slot: the first row
        // makes "b & c 1" and "a b 1", the second "b & c 2" and "a b 2".
        ++round;
        const QString one = m_folders.make(QStringLiteral("b & c %1").arg(round));
        const QString two = m_folders.make(QStringLiteral("a b %1").arg(round));
        if (selected) {
            // The window's selection is its active list's: the items are shown there first.
            m_bus.app()->activePane()->activeTab()->navigate(folderURL(HomeFolders::home()));
            // The listing has settled first: a batch arriving after the selection was set would
            // select again from what the list shows.
            FileListController *list = m_bus.shell()->mostRecentWindow()->paneContainer()->activePaneView()->fileList()->controller();
            // Loading the right folder is not enough: the model must also have settled and contain
            // both new folders, or the selection could name rows that do not exist yet.
            QTRY_VERIFY(list->loadedURL() == folderURL(HomeFolders::home()) && !list->isLoading()
                        && list->model()->isSettled() && list->model()->containsEntry(folderURL(one))
                        && list->model()->containsEntry(folderURL(two)));
            // The selection is passed with "b & c" first, yet the reply is expected with "a b"
            // first. The order of the answer is therefore not the order in which items were
            // selected.
            m_bus.app()->setSelectedURLs({folderURL(one), folderURL(two)});
            QCOMPARE(m_bus.app()->selectedURLs().size(), 2);
        }
        const auto reply = m_bus.busctl(interface, method);
        QVERIFY2(reply.ok, qPrintable(reply.error));
        const QJsonArray paths = selected ? QJsonArray{two, one} : QJsonArray{};
        // The reply is one value that is itself a list of paths, hence the outer array: [["…/a b
        // 1", "…/b & c 1"]] with a selection and [[]] without.
        QCOMPARE(reply.values, QJsonArray{paths});
    }

    // Search presents the search sheet over the scope with the query typed in; without a
    // scope, over the active tab's folder.
    void searchPresentsTheSearchSheet_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("scope");
        QTest::newRow("scripting, scope") << scripting << QStringLiteral("~/Docs");
        // An empty scope is accepted here, unlike the relative scope "rel/x", which Search
        // refuses.
        QTest::newRow("scripting, no scope") << scripting << QString();
        QTest::newRow("shortcuts, scope") << shortcuts << QStringLiteral("~/Docs");
    }
    void searchPresentsTheSearchSheet()
    {
        QFETCH(QString, interface);
        QFETCH(QString, scope);
        const QString docs = m_folders.make(QStringLiteral("Docs"));
        // Read before the call, as this is the folder the sheet must take as its scope when none
        // is given.
        const QUrl current = activeTab()->url();
        const auto reply = m_bus.busctl(interface, QStringLiteral("Search"), QStringLiteral("ss"), {QStringLiteral("notes"), scope});
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.values, interface == scripting ? QJsonArray{true} : QJsonArray{});
        MainWindow *window = m_bus.shell()->mostRecentWindow();
        // The reply can come before the sheet exists, so its appearance is polled for. Once it is
        // there, its scope and query are read directly.
        QTRY_VERIFY(window->findChild<SearchSheet *>());
        const SearchSheet *sheet = window->findChild<SearchSheet *>();
        // The scope arrives as "~/Docs" and is compared with the absolute path of the folder made
        // above, so this also checks that the tilde was expanded.
        QCOMPARE(sheet->initialScope(), scope.isEmpty() ? current : folderURL(docs));
        QCOMPARE(sheet->queryField()->text(), QStringLiteral("notes"));
    }

    // The bus admits every user here: the refusal is Pelk's own, and nothing happens.
    void callsFromAnotherUserAreRefused_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("SwitchMode") << shortcuts << QStringLiteral("SwitchMode") << QStringList{QStringLiteral("pro")};
        QTest::newRow("SetMode") << scripting << QStringLiteral("SetMode") << QStringList{QStringLiteral("pro")};
        QTest::newRow("ListSelection") << scripting << QStringLiteral("ListSelection") << QStringList{};
    }
    void callsFromAnotherUserAreRefused()
    {
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(QStringList, arguments);
        // Changing to the nobody user through setpriv needs root, so for an ordinary user the rows
        // are skipped instead of failing for the wrong reason.
        if (::geteuid() != 0)
            QSKIP("calling as another user needs root");
        // Gives ListSelection something to disclose. With nothing selected, the check that
        // "secret" is absent from the reply would pass whatever Pelk did.
        m_bus.app()->setSelectedURLs({folderURL(m_folders.make(QStringLiteral("secret")))});
        const auto refused = m_bus.gdbus(interface, method, arguments, true);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.contains(QLatin1String("org.freedesktop.DBus.Error.AccessDenied: Only the user who runs Pelk may script it.")),
                 qPrintable(refused.error));
        QVERIFY(!refused.text.contains(QLatin1String("secret")));
        // Runs whatever the refused call might have queued before the state is checked, so that a
        // delayed mode switch would be seen.
        QCoreApplication::processEvents();
        // One pane and no inspector is the state of a fresh shell. An accepted "pro" would give
        // two panes and show the inspector.
        QCOMPARE(m_bus.app()->paneCount(), 1);
        QVERIFY(!m_bus.app()->inspectorVisible());
        // The same call from the user is answered.
        const auto answered = m_bus.gdbus(interface, method, arguments);
        // This rules out a call that fails for everyone, for instance through a misspelt method or
        // a missing argument.
        QVERIFY2(answered.ok, qPrintable(answered.error));
    }
};

PELK_TEST_CLASS(ScriptingBusTest)
#include "ScriptingBusTest.moc"
