/*
 * Runs PaneOperations against a real AppState with two panes and compares the outcome as short
 * strings. init() rebuilds that state before each test function and data row: the left pane holds
 * tabs A to D with A active, the right pane holds X, and the left pane is the active one. A test
 * builds the payload a drag would carry, hands it to PaneOperations, then reads back the panes'
 * tabs, the active pane and, where it matters, pins or history. The SSH test goes further, from
 * host discovery to a remote session, and has to wait for its tab.
 */
#include "RefusingPort.h"
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Models/Panes/PaneOperations.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/BlockingWait.h"
#include "TempTree.h"

#include <QTest>

using namespace Pelk;

namespace {

QUrl folder(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral("/") + name);
}

// The pane's tabs as one letter each (the tabs are at "/A", "/B", ...), the active one in brackets.
QString letters(const PaneState &pane)
{
    // Tabs B, A, C, D with A active give "B[A]CD", so one comparison checks both the order and the
    // active tab. The active tab is found by id, as two tabs may share a title.
    QString text;
    for (const TabState *tab : pane.tabs()) {
        const QString title = tab->title();
        text += tab->id() == pane.activeTabID() ? QLatin1Char('[') + title + QLatin1Char(']') : title;
    }
    return text;
}

// Gives the pane exactly the tabs named by the letters (a leading '*' pins one), the last active
// unless `active` names another.
void fill(PaneState &pane, const QString &spec, QChar active = {})
{
    // The new tabs are opened before the old one is closed, so the pane is not emptied on the way.
    const QStringList names = spec.split(QLatin1Char(' '));
    for (const QString &name : names) {
        // "*A" opens folder "A" and then pins that tab by its id, so the star does not reach the
        // title.
        const bool pinned = name.startsWith(QLatin1Char('*'));
        TabState *tab = pane.newTab(folder(pinned ? name.mid(1) : name));
        if (pinned)
            pane.togglePinTab(tab->id());
    }
    // Needs a pane that holds exactly one tab on entry: with X there, "A B" gives X A B and then A
    // B. A second old tab would survive and spoil the expected strings.
    pane.forceCloseTab(pane.tabs().constFirst()->id()); // the tab the pane was made with
    // A null `active` skips the activation, which leaves the tab opened last as the active one.
    for (const TabState *tab : pane.tabs()) {
        if (!active.isNull() && tab->title() == QString(active))
            pane.setActiveTabID(tab->id());
    }
}

// Gives the first tab with that title, or null when there is none. payloadOf() and several tests
// dereference the result, so they must name a tab the pane holds at that moment.
TabState *tabNamed(const PaneState &pane, const QString &name)
{
    for (TabState *tab : pane.tabs()) {
        if (tab->title() == name)
            return tab;
    }
    return nullptr;
}

// A snapshot of the tab's id, its pane's id and its URL, taken at the call. Later navigation of
// the tab does not change the payload.
TabPayload payloadOf(const PaneState &pane, const QString &name)
{
    const TabState *tab = tabNamed(pane, name);
    return TabPayload{tab->id(), pane.id(), tab->url()};
}

} // namespace

// Moving tabs by drag and drop, the bulk closes of the tab menu, pane swaps and SSH hosts.
class PaneOperationsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppState> m_app;
    // left() and right() go by position, not by identity: after a swap they give the other pane. A
    // test that swaps must keep its own pointers.
    PaneState *left() const { return m_app->panes().at(0); }
    PaneState *right() const { return m_app->panes().at(1); }

private Q_SLOTS:
    void init()
    {
        // The defaults are reset before AppState is made, so that values stored by an earlier test
        // cannot reach it. The pane count comes before the fills because right() reads index 1,
        // and the active pane is set last, whatever the fills did to it.
        PelkTest::resetStandardDefaults();
        m_app = std::make_unique<AppState>(PelkTest::windowStores());
        m_app->setPaneCount(2);
        fill(*left(), QStringLiteral("A B C D"), QLatin1Char('A'));
        fill(*right(), QStringLiteral("X"));
        m_app->setActivePaneID(left()->id());
    }
    void cleanup() { m_app.reset(); }

    void reorderWithinAPane_data()
    {
        // The index counts positions before the dragged tab is taken out, and the tab lands in
        // front of the one there. A dropped at 2 in ABCD goes before C and ends at position 1:
        // BACD. At 4 it goes behind D, and 99 is treated as the end. The brackets stay on A
        // throughout, since reordering does not activate the dragged tab.
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<int>("index"); // -1: dropped on the pane's body
        QTest::addColumn<QString>("expected");
        QTest::newRow("A onto C") << "A" << 2 << "B[A]CD";
        QTest::newRow("D onto B") << "D" << 1 << "[A]DBC";
        QTest::newRow("B onto itself") << "B" << 1 << "[A]BCD";
        QTest::newRow("A onto the bar's free end") << "A" << 4 << "BCD[A]";
        QTest::newRow("C far past the end") << "C" << 99 << "[A]BDC";
        QTest::newRow("onto the pane's body") << "C" << -1 << "[A]BCD";
    }

    void reorderWithinAPane()
    {
        QFETCH(QString, dragged);
        QFETCH(int, index);
        QFETCH(QString, expected);
        // No index stands for a drop on the pane's body. Within the tab's own pane that changes
        // nothing; in another pane, as the next test shows, it appends.
        const std::optional<int> at = index < 0 ? std::nullopt : std::optional<int>(index);
        PaneOperations::moveTab(*m_app, *left(), payloadOf(*left(), dragged), at);
        QCOMPARE(letters(*left()), expected);
        QCOMPARE(m_app->activePaneID(), left()->id());
    }

    void moveToAnotherPane_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("target");
        QTest::newRow("onto the body") << -1 << "X[B]";
        QTest::newRow("onto the chip of X") << 0 << "[B]X";
    }

    void moveToAnotherPane()
    {
        QFETCH(int, index);
        QFETCH(QString, target);
        // The payload is taken first, then the tab goes to Q and back to B. Its id and URL still
        // match the payload, but its history is now longer than one entry, so the size check at
        // the end can tell a fresh history from a copied one.
        const TabPayload payload = payloadOf(*left(), QStringLiteral("B"));
        tabNamed(*left(), QStringLiteral("B"))->navigate(folder(QStringLiteral("Q")));
        tabNamed(*left(), QStringLiteral("Q"))->navigate(folder(QStringLiteral("B")));
        PaneOperations::moveTab(*m_app, *right(), payload, index < 0 ? std::nullopt : std::optional<int>(index));
        QCOMPARE(letters(*right()), target);
        QCOMPARE(letters(*left()), QStringLiteral("[A]CD"));
        QCOMPARE(m_app->activePaneID(), right()->id());
        // Only the location travels: the new tab starts a history of its own.
        QCOMPARE(tabNamed(*right(), QStringLiteral("B"))->history().size(), 1);
    }

    // A pane is not left without tabs: when its single tab is dragged away, one at the home folder
    // takes its place.
    void theOnlyTabLeavesAHomeTabBehind()
    {
        PaneOperations::moveTab(*m_app, *left(), payloadOf(*right(), QStringLiteral("X")), std::nullopt);
        QCOMPARE(right()->tabs().size(), 1);
        QCOMPARE(right()->activeTab()->url(), QUrl::fromLocalFile(PelkTest::HomeFolders::home()));
        QVERIFY(tabNamed(*left(), QStringLiteral("X")));
    }

    // Dragging a pinned tab to another pane leaves the original where it is, still pinned, and
    // opens an unpinned tab of the same location in the target.
    void aPinnedTabIsCopied()
    {
        left()->togglePinTab(tabNamed(*left(), QStringLiteral("C"))->id());
        PaneOperations::moveTab(*m_app, *right(), payloadOf(*left(), QStringLiteral("C")), std::nullopt);
        QCOMPARE(letters(*right()), QStringLiteral("X[C]"));
        QVERIFY(tabNamed(*left(), QStringLiteral("C"))->isPinned());
        QVERIFY(!tabNamed(*right(), QStringLiteral("C"))->isPinned());
    }

    void payloadsThatNameNothingHereDoNothing()
    {
        const QString before = letters(*left());
        TabPayload gone = payloadOf(*right(), QStringLiteral("X"));
        // The pane id is still that of the right pane while the tab id is unknown, so the payload
        // counts as outdated and its URL is not opened. When the pane id is unknown too, the URL
        // decides, as the next test shows.
        gone.id = QUuid::createUuid(); // a tab closed meanwhile, of a pane that is still here
        PaneOperations::moveTab(*m_app, *left(), gone, 0);
        QCOMPARE(letters(*left()), before);
        QCOMPARE(letters(*right()), QStringLiteral("[X]"));
    }

    void foreignTabsOpenOnlyThisApplicationsLocations_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a local folder") << "file:///srv/shared" << true;
        QTest::newRow("a remote location") << "pelk-sftp://3F2504E0-4F89-11D3-9A0C-0305E82C3301/home/u" << true;
        QTest::newRow("a web address") << "https://example.com/" << false;
        QTest::newRow("a script") << "javascript:alert(1)" << false;
        QTest::newRow("a bare pelk scheme") << "pelk://open?path=/etc" << false;
        QTest::newRow("a file URL on another host") << "file://server/share" << false;
    }

    void foreignTabsOpenOnlyThisApplicationsLocations()
    {
        QFETCH(QString, location);
        QFETCH(bool, opens);
        m_app->setActivePaneID(left()->id());
        // Neither id belongs to a pane or tab here, as with a drag from another process, so the
        // location alone decides. A refused one must leave both the tab count and the active pane
        // as they were.
        const TabPayload foreign{QUuid::createUuid(), QUuid::createUuid(), QUrl(location)};
        PaneOperations::moveTab(*m_app, *right(), foreign, std::nullopt);
        QCOMPARE(right()->tabs().size(), opens ? 2 : 1);
        QCOMPARE(m_app->activePaneID(), opens ? right()->id() : left()->id());
        if (opens)
            QCOMPARE(right()->activeTab()->url(), QUrl(location));
    }

    void bulkCloses_data()
    {
        QTest::addColumn<QString>("tabs");     // '*' pins
        QTest::addColumn<QChar>("active");
        QTest::addColumn<QString>("command");  // "others" or "right"
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("expected");
        // In the first row B is kept by the command and A by its pin; C was active and closes, so
        // B becomes active. In the second, C and D close and the activity passes to the pinned B,
        // not to A, on which the command was given. Nothing lies to the right of D in the third,
        // so nothing changes.
        QTest::newRow("others keep the pinned") << "*A B C D" << QChar('C') << "others" << "B" << "A[B]";
        QTest::newRow("to the right keeps the pinned") << "A *B C D" << QChar('C') << "right" << "A" << "A[B]";
        QTest::newRow("to the right of the last") << "A B C D" << QChar('B') << "right" << "D" << "A[B]CD";
        QTest::newRow("others of the active") << "A B C" << QChar('B') << "others" << "B" << "[B]";
        QTest::newRow("all pinned stay") << "*A *B *C" << QChar('A') << "others" << "A" << "[A]BC";
    }

    void bulkCloses()
    {
        QFETCH(QString, tabs);
        QFETCH(QChar, active);
        QFETCH(QString, command);
        QFETCH(QString, on);
        QFETCH(QString, expected);
        PaneState *pane = right();
        // init() left the right pane with X alone, which is the single tab fill() needs to find.
        fill(*pane, tabs, active);
        const QUuid id = tabNamed(*pane, on)->id();
        command == QLatin1String("others") ? PaneOperations::closeOthers(*pane, id) : PaneOperations::closeToRight(*pane, id);
        QCOMPARE(letters(*pane), expected);
    }

    void panesSwapOnlyWithAnother()
    {
        // Held as pointers because left() and right() would follow the positions. A pane dropped
        // on itself and an unknown id are both refused without a change; after the real swap, a
        // stays active although it now stands second.
        PaneState *a = left();
        PaneState *b = right();
        QVERIFY(!PaneOperations::swapPanes(*m_app, *a, PaneDragPayload{a->id()}));
        QVERIFY(!PaneOperations::swapPanes(*m_app, *a, PaneDragPayload{QUuid::createUuid()}));
        QCOMPARE(m_app->panes(), (QList<PaneState *>{a, b}));
        QVERIFY(PaneOperations::swapPanes(*m_app, *a, PaneDragPayload{b->id()}));
        QCOMPARE(m_app->panes(), (QList<PaneState *>{b, a}));
        QCOMPARE(m_app->activePaneID(), a->id());
    }

    // A host of the configuration on a port of this machine where nothing listens: the session
    // is made, its server refuses. Resolved by discovery's own parser (no ssh), or by ssh as it
    // opens, for a name ssh canonicalises by a lookup ("localhost" resolves everywhere).
    void sshHostsOpenInTheirPane_data()
    {
        QTest::addColumn<QString>("config"); // PORT: the port
        QTest::addColumn<bool>("withSsh");
        QTest::addColumn<QString>("host");
        // PORT is replaced by a number in the test's body, as the port is not known until run
        // time.
        QTest::newRow("resolved by discovery") << "Host Build\n  HostName 127.0.0.1\n  Port PORT\n" << false << "127.0.0.1";
        // ssh appends the canonical domain to Build, giving build.localhost, and reads the
        // configuration again under that name. Only then does the Host *.localhost block match and
        // supply the port.
        QTest::newRow("looked up as it opens")
            << "CanonicalizeHostname yes\nCanonicalDomains localhost\nHost Build\n  User ada\nHost *.localhost\n  Port PORT\n"
            << true << "build.localhost";
    }
    void sshHostsOpenInTheirPane()
    {
        QFETCH(QString, config);
        QFETCH(bool, withSsh);
        QFETCH(QString, host);
        PelkTest::TempTree tree;
        // Held refused for the whole test: no server started meanwhile can be given it.
        const PelkTest::RefusingPort refusing;
        const int port = refusing.text().toInt();
        tree.makeFile(QStringLiteral("config"), config.replace(QStringLiteral("PORT"), QString::number(port)).toUtf8());
        // The path "no-ssh" names a file that the tree does not hold, so discovery has no ssh to
        // ask and must use its own parser.
        SSHConfigDiscovery discovery(tree.path(QStringLiteral("config")),
                                     withSsh ? QStringLiteral("/usr/bin/ssh") : tree.path(QStringLiteral("no-ssh")));
        blockingWait(discovery.refresh());
        // One host in both rows: the pattern *.localhost is not offered as a host.
        QCOMPARE(discovery.hosts().size(), 1);
        // Host names are matched with their case: "build" is refused and leaves the active pane
        // alone, while "Build" is accepted.
        QVERIFY(!PaneOperations::openSSHHost(*m_app, *right(), SSHHostPayload{QStringLiteral("build")}, discovery));
        QCOMPARE(m_app->activePaneID(), left()->id());
        QVERIFY(PaneOperations::openSSHHost(*m_app, *right(), SSHHostPayload{QStringLiteral("Build")}, discovery));
        // The pane becomes active as soon as the call returns; the tab may come later, hence the
        // wait that follows.
        QCOMPARE(m_app->activePaneID(), right()->id());
        // The tab stands for the connection at once, in the pane it was dropped on, and keeps
        // standing for it when ssh is refused (it then says why).
        QTRY_COMPARE_WITH_TIMEOUT(right()->tabs().size(), 2, 120000);
        const QUrl opened = right()->activeTab()->url();
        QCOMPARE(opened.scheme(), RemoteSession::errorScheme());
        // The port and host show that the resolved values reached the connection, while its name
        // keeps the alias from the configuration.
        QCOMPARE(right()->activeTab()->remoteSession()->connection().sftpPort, std::optional<qint64>(port));
        QCOMPARE(right()->activeTab()->remoteSession()->connection().sftpHost, std::optional<QString>(host));
        QCOMPARE(right()->activeTab()->remoteSession()->connection().name, QStringLiteral("SSH: Build"));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included after it,
// below.
PELK_TEST_CLASS(PaneOperationsTest)
#include "PaneOperationsTest.moc"
