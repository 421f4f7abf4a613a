/*
 * Drives a two-pane window fixture and checks what the tab bar and the pane header show after the
 * model or the user changes something. Both directions are covered: the pane state is changed and
 * the chips are read back, or chips, menus, shortcuts and accessibility actions are triggered and
 * the pane state is read back. Tests start from the same three tabs, A, B and C, with B active,
 * and their expected lists are traced from there. Where layout matters, PanesFixture::settle() has
 * to run before sizes, visible regions or pane counts are read.
 */
#include "PaneTestSupport.h"
#include "TestRegistry.h"

#include "Views/Panes/PaneHeaderView.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Panes/PaneCommands.h"
#include "Views/Tabs/DraggableTabChip.h"
#include "Views/Tabs/TabBarView.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QToolButton>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Reads the chips in the bar's own order, so a comparison with this list checks the order of the
// tabs as well as which ones exist.
QStringList titles(const TabBarView &bar)
{
    QStringList names;
    for (const DraggableTabChip *chip : bar.chips())
        names << chip->tab()->title();
    return names;
}

// Separators appear as "-" whatever enabledOnly says, so a comparison also checks how the entries
// are grouped.
QStringList menuEntries(QMenu *menu, bool enabledOnly = false)
{
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (!enabledOnly || action->isEnabled())
            entries << action->text();
    }
    return entries;
}

// Matches the whole text and gives null when there is none. A menu's labels depend on the tab's
// state, so look up the label the tab has at the time the menu is made.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The tab bar and its chips, the tab menu, the pane header and the window's tab keys.
class TabBarTest : public QObject
{
    Q_OBJECT

private:
    // Owns the window, the panes and the temporary folders. The two raw pointers below point into
    // it and are valid only between init() and cleanup().
    std::unique_ptr<PanesFixture> m_f;
    PaneState *m_pane = nullptr;
    TabBarView *m_bar = nullptr;

    // Gives the first chip with the title, counted from the left, or null. Once two tabs show the
    // same folder the second can't be reached this way and has to be taken by index.
    DraggableTabChip *chip(const QString &title) const
    {
        for (DraggableTabChip *c : m_bar->chips()) {
            if (c->tab()->title() == title)
                return c;
        }
        return nullptr;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so no test sees
    // tabs, pins or pane counts left by another.
    void init()
    {
        // Two panes are needed: closing a pane is refused for the last one, and the header tests
        // rely on one more being there.
        m_f = std::make_unique<PanesFixture>(2);
        for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            m_f->tree.makeDir(name);
        m_pane = m_f->pane(0);
        // The pane already has one tab, which is reused for A. With the two opened next that makes
        // exactly three.
        m_pane->activeTab()->navigate(m_f->url(QStringLiteral("A")));
        m_pane->newTab(m_f->url(QStringLiteral("B")));
        m_pane->newTab(m_f->url(QStringLiteral("C")));
        // B, at index 1, is made active so that there is a tab on each side of it: closing it or
        // clicking a neighbour then has a visible effect.
        m_pane->setActiveTabID(m_pane->tabs().at(1)->id());
        m_bar = m_f->view(0)->tabBar();
    }
    void cleanup() { m_f.reset(); }

    void chipsFollowTheTabs()
    {
        QCOMPARE(titles(*m_bar), (QStringList{"A", "B", "C"}));
        QVERIFY(chip(QStringLiteral("B"))->isActive());
        QCOMPARE(chip(QStringLiteral("B"))->accessibleName(), QStringLiteral("Tab: B, active"));
        QCOMPARE(chip(QStringLiteral("A"))->accessibleName(), QStringLiteral("Tab: A"));
        QCOMPARE(chip(QStringLiteral("A"))->closeButton()->accessibleDescription(), QStringLiteral("Closes A"));
        // The click goes through the chip, and the model is asked first: the chip's active look
        // must follow the pane state.
        QTest::mouseClick(chip(QStringLiteral("C")), Qt::LeftButton);
        QCOMPARE(m_pane->activeTab()->title(), QStringLiteral("C"));
        QVERIFY(chip(QStringLiteral("C"))->isActive() && !chip(QStringLiteral("B"))->isActive());
        // A new location renames the chip and its close button's hint.
        m_pane->activeTab()->navigate(m_f->url(QStringLiteral("A")));
        // Index 2 is the former C. Two chips are titled "A" by now, and chip("A") would return the
        // one at index 0.
        QCOMPARE(m_bar->chips().at(2)->closeButton()->accessibleDescription(), QStringLiteral("Closes A"));
    }

    void newTabAndDuplicate()
    {
        // The new tab opens the folder of the active tab, here B, goes to the end of the bar and
        // becomes active.
        QTest::mouseClick(m_bar->newTabButton(), Qt::LeftButton);
        QCOMPARE(titles(*m_bar), (QStringList{"A", "B", "C", "B"}));
        QCOMPARE(m_pane->activeTabID(), m_pane->tabs().last()->id());
        // makeMenu() hands the menu to the caller, so each one is held in a unique_ptr.
        std::unique_ptr<QMenu> menu(chip(QStringLiteral("A"))->makeMenu());
        entry(menu.get(), QStringLiteral("Duplicate Tab"))->trigger();
        // The duplicate of A lands at the end, not beside its original, and becomes active
        // although A itself was not.
        QCOMPARE(titles(*m_bar), (QStringList{"A", "B", "C", "B", "A"}));
        QCOMPARE(m_pane->activeTab()->title(), QStringLiteral("A"));
    }

    void theTabMenu()
    {
        std::unique_ptr<QMenu> menu(chip(QStringLiteral("A"))->makeMenu());
        QCOMPARE(menuEntries(menu.get()),
                 (QStringList{"Close Tab", "Close Other Tabs", "Close Tabs to the Right", "-", "Reopen Closed Tab",
                              "Pin Tab", "-", "Duplicate Tab", "Move to New Window"}));
        // No tab has been closed in this pane yet, so there is nothing to reopen.
        QVERIFY(!entry(menu.get(), QStringLiteral("Reopen Closed Tab"))->isEnabled());
        QVERIFY(!entry(menu.get(), QStringLiteral("Move to New Window"))->isEnabled());
        entry(menu.get(), QStringLiteral("Pin Tab"))->trigger();
        QVERIFY(m_pane->tabs().at(0)->isPinned());
        QVERIFY(chip(QStringLiteral("A"))->closeButton()->isHidden());
        // The label is chosen when the menu is made: the menu from before the pin said "Pin Tab",
        // so a second one is needed to see "Unpin Tab".
        std::unique_ptr<QMenu> pinned(chip(QStringLiteral("A"))->makeMenu());
        QVERIFY(entry(pinned.get(), QStringLiteral("Unpin Tab")));
        // The bulk closes keep it; its own "Close Tab" closes it.
        std::unique_ptr<QMenu> ofC(chip(QStringLiteral("C"))->makeMenu());
        entry(ofC.get(), QStringLiteral("Close Other Tabs"))->trigger();
        // Only B is gone: C is the tab the menu belongs to and A is pinned.
        QCOMPARE(titles(*m_bar), (QStringList{"A", "C"}));
        // This menu was made before the bulk close and still acts on A, which kept its chip.
        entry(pinned.get(), QStringLiteral("Close Tab"))->trigger();
        QCOMPARE(titles(*m_bar), (QStringList{"C"}));
        // Never the pane's last tab.
        std::unique_ptr<QMenu> last(chip(QStringLiteral("C"))->makeMenu());
        entry(last.get(), QStringLiteral("Close Tab"))->trigger();
        QCOMPARE(titles(*m_bar), (QStringList{"C"}));
    }

    void pinnedTabsCloseOnlyThroughTheirChip()
    {
        ActionRegistry actions(m_f->window.get());
        // Without the binding the registry's actions would have no tab commands to run when
        // triggered below.
        PaneCommands::bindTabCommands(actions, m_f->app.get());
        QAction *closeTab = actions.action(CommandID::closeTab);
        QAction *newTab = actions.action(CommandID::newTab);
        QCOMPARE(closeTab->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_W));
        QCOMPARE(newTab->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_T));
        m_pane->togglePinTab(m_pane->activeTabID()); // B
        closeTab->trigger();
        // The key does nothing to a pinned active tab, so all three remain.
        QCOMPARE(titles(*m_bar), (QStringList{"A", "B", "C"}));
        // The accessibility action of the chip closes it.
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(chip(QStringLiteral("B")));
        QVERIFY(a11y && a11y->actionInterface());
        // The accessible "selected" state mirrors the active tab, and B is still active.
        QVERIFY(a11y->state().selected);
        a11y->actionInterface()->doAction(QStringLiteral("Close tab"));
        QCOMPARE(titles(*m_bar), (QStringList{"A", "C"}));
        // An unpinned active tab closes with the key.
        closeTab->trigger();
        // What is left shows which tab took over: with B gone the key closed A, so A had become
        // active, not C.
        QCOMPARE(titles(*m_bar), (QStringList{"C"}));
        closeTab->trigger();
        // C is the pane's last tab, and the key leaves it just as the menu does.
        QCOMPARE(titles(*m_bar), (QStringList{"C"}));
        newTab->trigger();
        QCOMPARE(titles(*m_bar), (QStringList{"C", "C"}));
    }

    void manyTabsScrollSideways()
    {
        for (int i = 0; i < 30; ++i)
            m_pane->newTab(m_f->url(QStringLiteral("A")));
        PanesFixture::settle();
        // 30 new tabs and the 3 from init().
        QCOMPARE(m_bar->chips().size(), 33);
        // The bar keeps the height of one row however many chips it holds: they scroll and don't
        // wrap.
        QCOMPARE(m_bar->height(), m_bar->sizeHint().height());
        QVERIFY(m_bar->chips().last()->visibleRegion().isEmpty() == false); // the active one is brought into view
        // The last chip being visible proves the bar is on screen, so an empty region here means
        // the first chip is scrolled out.
        QVERIFY(m_bar->chips().first()->visibleRegion().isEmpty());
    }

    void paneHeader_data()
    {
        QTest::addColumn<int>("panes");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("help");
        // Being the last pane outranks being pinned: both one-pane rows give the same hint. Only
        // two panes without a pin enable the button.
        QTest::newRow("one pane") << 1 << false << false << "Can't close the last pane";
        QTest::newRow("one pinned pane") << 1 << true << false << "Can't close the last pane";
        QTest::newRow("two panes, pinned") << 2 << true << false << "Unpin to close this pane";
        QTest::newRow("two panes") << 2 << false << true << "Close pane";
    }

    void paneHeader()
    {
        QFETCH(int, panes);
        QFETCH(bool, pinned);
        QFETCH(bool, enabled);
        QFETCH(QString, help);
        m_f->app->setPaneCount(panes);
        // togglePin() flips the state, so this relies on the fresh fixture's pane being unpinned.
        if (pinned)
            m_f->app->togglePin(m_pane->id());
        PanesFixture::settle();
        PaneHeaderView *header = m_f->view(0)->header();
        QCOMPARE(header->closeButton()->isEnabled(), enabled);
        QCOMPARE(header->closeButton()->toolTip(), help);
        QCOMPARE(header->pinButton()->accessibleName(), pinned ? QStringLiteral("Unpin pane") : QStringLiteral("Pin pane"));
        // The pin the folder button draws is in its name too.
        QCOMPARE(header->folderButton()->accessibleName(),
                 QStringLiteral("Pane folder: B") + (pinned ? QStringLiteral(", Pinned") : QString()));
        if (pinned) {
            // Unpinning must take ", Pinned" off the name at once: there is no settle() before the
            // check.
            m_f->app->togglePin(m_pane->id());
            QCOMPARE(header->folderButton()->accessibleName(), QStringLiteral("Pane folder: B"));
        }
    }

    void paneHeaderNamesAndChoosesFolders()
    {
        PaneHeaderView *header = m_f->view(0)->header();
        QCOMPARE(header->folderName(), QStringLiteral("B"));
        QCOMPARE(header->folderButton()->accessibleName(), QStringLiteral("Pane folder: B"));
        // The root has no last path component to use as a name, so the header falls back to "/".
        m_pane->activeTab()->navigate(QUrl::fromLocalFile(QStringLiteral("/")));
        QCOMPARE(header->folderName(), QStringLiteral("/"));
        header->chooseFolder(m_f->url(QStringLiteral("C")));
        QCOMPARE(m_pane->activeTab()->url(), m_f->url(QStringLiteral("C")));
        // The choice is also saved. The setting begins with this pane's path because it is the
        // first pane.
        QVERIFY(UserDefaults::standard().stringValue(QStringLiteral("lastPanePaths")).startsWith(m_f->tree.path(QStringLiteral("C"))));
        QTest::mouseClick(header->closeButton(), Qt::LeftButton);
        // The count is read only after the close has been processed: two panes less one.
        PanesFixture::settle();
        QCOMPARE(m_f->app->panes().size(), 1);
    }
};

PELK_TEST_CLASS(TabBarTest)
#include "TabBarTest.moc"
