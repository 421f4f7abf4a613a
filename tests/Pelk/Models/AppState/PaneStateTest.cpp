/*
 * Exercises one pane by itself: which tab becomes active when tabs close, which closes are
 * refused, and how view style and icon size are read and stored. Tabs are addressed by id, and the
 * order of the remaining ones is read from their titles. The view settings go through the shared
 * defaults under keys made from the pane's id, so a test can seed them before it constructs the
 * pane or inspect them after a setter.
 */
#include "TestRegistry.h"
#include "../ModelTestSupport.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/UserDefaults.h"

#include <QTest>

using namespace Pelk;

namespace {
QUrl folder(const QString &path)
{
    return QUrl::fromLocalFile(path);
}
} // namespace

class PaneStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // View settings are written to the shared defaults, so they are emptied before each test and
    // each data row.
    void init() { PelkTest::resetStandardDefaults(); }

    void closingTabs_data()
    {
        QTest::addColumn<int>("active");      // index of the active tab among A, B, C
        QTest::addColumn<int>("closed");      // index of the tab closed
        QTest::addColumn<bool>("pinned");     // the closed tab is pinned
        QTest::addColumn<bool>("force");      // forceCloseTab instead of closeTab
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("activeAfter");
        // When the active tab closes, the one before it takes over; only the first tab, which has
        // none before it, hands over to the next.
        QTest::newRow("first active, closed: next becomes active") << 0 << 0 << false << false << "BC" << "B";
        QTest::newRow("last active, closed: previous") << 2 << 2 << false << false << "AB" << "B";
        QTest::newRow("another closed: active stays") << 0 << 2 << false << false << "AB" << "A";
        QTest::newRow("pinned: stays") << 0 << 1 << true << false << "ABC" << "A";
        // Closing B at index 1 activates A, not C, which tells "previous" apart from "next" where
        // both exist. closeTab() respects the pin and forceCloseTab() does not.
        QTest::newRow("pinned, forced: goes") << 1 << 1 << true << true << "AC" << "A";
    }

    void closingTabs()
    {
        QFETCH(int, active);
        QFETCH(int, closed);
        QFETCH(bool, pinned);
        QFETCH(bool, force);
        QFETCH(QString, remaining);
        QFETCH(QString, activeAfter);

        PaneState pane(folder(QStringLiteral("/A")), QUuid::createUuid(), false);
        pane.newTab(folder(QStringLiteral("/B")));
        pane.newTab(folder(QStringLiteral("/C")));
        // Taken before anything closes, so the indexes in the row keep meaning A, B and C.
        const QList<TabState *> tabs = pane.tabs();
        pane.setActiveTabID(tabs.at(active)->id());
        if (pinned)
            pane.togglePinTab(tabs.at(closed)->id());
        force ? pane.forceCloseTab(tabs.at(closed)->id()) : pane.closeTab(tabs.at(closed)->id());

        // Each title is a single letter, the last part of the path, so the joined text shows both
        // which tabs remain and their order.
        QString titles;
        for (const TabState *tab : pane.tabs())
            titles += tab->title();
        QCOMPARE(titles, remaining);
        QCOMPARE(pane.activeTab()->title(), activeAfter);
    }

    // A pane keeps at least one tab, so activeTab() has something to return even after a forced
    // close. An id that names no tab leaves the active one as it was.
    void theLastTabNeverCloses()
    {
        PaneState pane(folder(QStringLiteral("/A")), QUuid::createUuid(), false);
        const QUuid only = pane.tabs().constFirst()->id();
        pane.closeTab(only);
        pane.forceCloseTab(only);
        QCOMPARE(pane.tabs().size(), 1);
        pane.setActiveTabID(QUuid::createUuid()); // names no tab
        QCOMPARE(pane.activeTab()->id(), only);
    }

    void viewStyleAndIconSizeComeFromTheirKeys()
    {
        UserDefaults &defaults = UserDefaults::standard();
        const QUuid stored = QUuid::createUuid();
        // The keys must be written before the pane is constructed, since it reads them then.
        defaults.setString(PaneState::viewStyleKey(stored), QStringLiteral("columns"));
        defaults.setString(PaneState::iconSizeKey(stored), QStringLiteral("huge"));
        PaneState pane(folder(QStringLiteral("/A")), stored, false);
        QCOMPARE(pane.viewStyle(), FileViewStyle::columns);
        // An unknown size falls back to medium in memory only; the stored text is left alone.
        QCOMPARE(pane.iconSize(), IconGridSize::medium);
        QCOMPARE(defaults.value(PaneState::iconSizeKey(stored)).toString(), QStringLiteral("huge")); // unknown: not rewritten

        const QUuid other = QUuid::createUuid();
        // Contains the names of two styles, so a prefix or substring match would accept it. An
        // exact match finds nothing and the pane falls back to list.
        defaults.setString(PaneState::viewStyleKey(other), QStringLiteral("listcolumns")); // raw values match exactly
        PaneState plain(folder(QStringLiteral("/A")), other, false);
        QCOMPARE(plain.viewStyle(), FileViewStyle::list);
        QVERIFY(PaneState::viewStyleKey(other).startsWith(other.toString(QUuid::WithoutBraces).toUpper()));
    }

    // Constructing a pane writes no view style. Setting list, which is also the fallback, must
    // still create the key, so a setter cannot skip the write when the value is unchanged.
    void assigningStoresEvenTheSameValue()
    {
        UserDefaults &defaults = UserDefaults::standard();
        PaneState pane(folder(QStringLiteral("/A")), QUuid::createUuid(), false);
        QVERIFY(!defaults.contains(PaneState::viewStyleKey(pane.id())));
        pane.setViewStyle(FileViewStyle::list);
        QCOMPARE(defaults.value(PaneState::viewStyleKey(pane.id())).toString(), QStringLiteral("list"));
        pane.setIconSize(IconGridSize::large);
        QCOMPARE(defaults.value(PaneState::iconSizeKey(pane.id())).toString(), QStringLiteral("large"));
    }

    // The new tab goes to the end and becomes active at once. Its address comes from the session,
    // so the scheme follows the connection kind, here pelk-sftp, and the tab refers to the very
    // session object passed in.
    void remoteTabsOpenAtTheSessionRoot()
    {
        PaneState pane(folder(QStringLiteral("/A")), QUuid::createUuid(), false);
        auto session = std::make_shared<RemoteSession>(Connection{QUuid::createUuid(), QStringLiteral("box"), ConnectionKind::sftp});
        TabState *tab = pane.newRemoteTab(session);
        QCOMPARE(pane.tabs().constLast(), tab);
        QCOMPARE(pane.activeTab(), tab);
        QCOMPARE(tab->url(), session->url(QStringLiteral("/")));
        QCOMPARE(tab->url().scheme(), QStringLiteral("pelk-sftp"));
        QCOMPARE(tab->remoteSession(), session.get());
    }
};

PELK_TEST_CLASS(PaneStateTest)
#include "PaneStateTest.moc"
