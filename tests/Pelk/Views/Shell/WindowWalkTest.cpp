// A long, seeded walk through the window's commands with real keys and clicks: pane counts,
// tabs, navigation, selection, duplicate, trash, rename, copy and paste, sheets opened and
// cancelled, window sizes. It looks for crashes and memory faults (run it under the
// AddressSanitizer build); the window must stay whole after every step.
//
// PELK_WALK_STEPS sets the number of steps (a short walk by default), PELK_WALK_SEED the seed;
// a failure names the seed and the step, so the same walk runs again.
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Models/Panes/PaneOperations.h"
#include "Views/FileList/FileListItemView.h"
#include "Views/FileList/ViewStylePickerBar.h"
#include "Views/Shell/MainMenu.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <functional>
#include <random>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

// Gives the variable's value when it parses as an integer. Unset, empty or non-numeric text leaves
// ok false and gives the fallback. A 0 is a valid value, so PELK_WALK_STEPS=0 runs no steps rather
// than the default.
int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Plays random user steps on one window. Each step() draws a member function from a table, runs
// it, lets events run for a moment and brings stray panes back into the tree. It holds the fixture
// by reference, so the fixture must outlive it, and setFolders() must come before the first
// step().
class Walk
{
public:
    Walk(WindowFixture &f, quint32 seed) : m_f(f), m_random(seed) {}

    // Both ends of the distribution are inclusive, so pick(4) gives 0 to 3. The argument must be
    // at least 1: pick(0) would ask for the range 0 to -1, which the distribution does not allow.
    // Callers that pick from a list check that it has entries or know that it has.
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }

    // indexOf() gives -1 for a pane that is not in the list, and the fixture's index lookups use
    // at(), so the active pane has to be one of the app's panes.
    int activeIndex() const { return int(m_f.app->panes().indexOf(m_f.app->activePane())); }
    QString randomFolder() { return m_folders.at(pick(int(m_folders.size()))); }

    // Keys to what has the focus; a window that lost it (a sheet closed) gets it back, as a
    // window manager gives it.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Without an active window there may be no focus widget either, and keyTarget() would then
        // have nothing to return for the key click.
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_f.window.get());
        WindowFixture::key(k, modifiers);
    }

    void typeInto(const QString &text)
    {
        // Types only when a line edit has the focus, so a path never lands as single keystrokes in
        // a file list when the field did not open. Selecting all first makes the first character
        // replace the old text instead of adding to it.
        if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget())) {
            field->selectAll();
            QTest::keyClicks(field, text);
        }
    }

    void closeSheetAndMenus()
    {
        // The popup goes before the sheet, since an open popup takes the keys ahead of any focus
        // widget.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // reject() is the dialog's cancel path, so a sheet left open is dropped without being
        // accepted.
        if (QDialog *sheet = m_f.sheet())
            sheet->reject();
        QApplication::setActiveWindow(m_f.window.get());
    }

    // Keeps the walk inside the tree: a folder above it is left for one inside.
    void stayInside()
    {
        // Looks only at each pane's active tab. A tab that becomes active later is checked after
        // the step that brought it up. A URL that is not a local file has an empty local path and
        // is sent back into the tree as well.
        for (PaneState *pane : m_f.app->panes()) {
            const QString path = pane->activeTab()->url().toLocalFile();
            if (!path.startsWith(m_f.tree.root()))
                pane->activeTab()->navigate(m_f.url(randomFolder()));
        }
    }

    void step()
    {
        // The position in this table is what the random number selects. Adding, removing or
        // reordering entries therefore changes the walk that a given seed produces.
        static const std::vector<std::pair<const char *, void (Walk::*)()>> steps = {
            {"pane count", &Walk::paneCount},     {"tab", &Walk::tab},
            {"address bar", &Walk::addressBar},   {"go to folder", &Walk::goToFolder},
            {"history", &Walk::history},          {"open or up", &Walk::openOrUp},
            {"select", &Walk::select},            {"click", &Walk::click},
            {"duplicate", &Walk::duplicate},      {"trash", &Walk::trash},
            {"rename", &Walk::rename},            {"sheet", &Walk::sheet},
            {"bulk rename", &Walk::bulkRename},   {"focus pane", &Walk::focusPane},
            {"swap panes", &Walk::swapPanes},     {"style", &Walk::style},
            {"resize", &Walk::resize},            {"filter", &Walk::filter},
            {"move tab", &Walk::moveTab},         {"copy and paste", &Walk::copyPaste},
            {"other pane", &Walk::otherPane},     {"hidden files", &Walk::hiddenFiles},
            {"quick look", &Walk::quickLook},
        };
        const auto &[name, fn] = steps.at(size_t(pick(int(steps.size()))));
        // Noted before the step runs, so the failure message after it names the step that was just
        // made.
        m_last = QString::fromLatin1(name);
        (this->*fn)();
        // One step in four gets 30 ms for pending work. The others get 1 ms, so the next step
        // often meets loads and file operations still under way.
        QTest::qWait(pick(4) == 0 ? 30 : 1);
        stayInside();
    }

    const QString &last() const { return m_last; }
    void setFolders(QStringList folders) { m_folders = std::move(folders); }

private:
    void paneCount() { key(Qt::Key(Qt::Key_1 + pick(4)), Qt::ControlModifier); }
    void tab() { key(pick(2) ? Qt::Key_T : Qt::Key_W, Qt::ControlModifier); }
    void addressBar()
    {
        key(Qt::Key_L, Qt::ControlModifier);
        // The folder is drawn before typeInto() looks at the focus, so the random sequence moves
        // on by the same amount whether or not the field opened.
        typeInto(m_f.tree.path(randomFolder()));
        // pick(5) is 0 once in five, which cancels with Escape. The other four values confirm.
        key(pick(5) ? Qt::Key_Return : Qt::Key_Escape);
    }
    void goToFolder()
    {
        key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        // Lets the event loop run so that the sheet can appear and take the focus before the path
        // is typed.
        QTest::qWait(1);
        typeInto(m_f.tree.path(randomFolder()));
        key(pick(4) ? Qt::Key_Return : Qt::Key_Escape);
        // Return may leave the sheet open, for instance when the folder is gone, and the next step
        // should start without it.
        closeSheetAndMenus();
    }
    void history() { key(pick(2) ? Qt::Key_BracketLeft : Qt::Key_BracketRight, Qt::ControlModifier); }
    void openOrUp()
    {
        // At the tree's root going up would leave the tree, so the step goes down there whatever
        // is drawn. pick(2) stands first in the condition below, so a number is used up in both
        // cases.
        const bool atRoot = m_f.app->activePane()->activeTab()->url() == m_f.url();
        key(pick(2) || atRoot ? Qt::Key_Down : Qt::Key_Up, Qt::ControlModifier);
    }
    void select()
    {
        static const QKeyCombination keys[] = {QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Up),
                                               QKeyCombination(Qt::ShiftModifier, Qt::Key_Down), QKeyCombination(Qt::Key_End),
                                               QKeyCombination(Qt::Key_Home), QKeyCombination(Qt::ControlModifier, Qt::Key_A)};
        // The bound has to match the number of entries in keys.
        const QKeyCombination chosen = keys[pick(6)];
        key(chosen.key(), chosen.keyboardModifiers());
    }
    void click()
    {
        const int pane = pick(int(m_f.window->paneContainer()->paneViews().size()));
        QAbstractItemView *rows = m_f.rows(pane);
        // The early returns keep pick() from being called with a row count of 0.
        if (!rows || !rows->isVisible() || rows->model()->rowCount() == 0)
            return;
        const QModelIndex index = rows->model()->index(pick(rows->model()->rowCount()), 0);
        const QRect rect = rows->visualRect(index);
        // A row scrolled out of view has its centre outside the viewport, where a click would not
        // reach it.
        if (!rows->viewport()->rect().contains(rect.center()))
            return;
        const Qt::KeyboardModifiers modifiers = pick(3) == 0 ? Qt::ControlModifier : Qt::NoModifier;
        // One click in six is a double click, and separately one in three holds Ctrl, so a Ctrl
        // double click comes up too.
        if (pick(6) == 0)
            QTest::mouseDClick(rows->viewport(), Qt::LeftButton, modifiers, rect.center());
        else
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    void duplicate() { key(Qt::Key_D, Qt::ControlModifier); }
    void trash() { key(Qt::Key_Backspace, Qt::ControlModifier); }
    void rename()
    {
        key(Qt::Key_Return);
        // Return opens a name editor only when there is something to rename; otherwise the step
        // ends here. The names run from n0 to n99, so a long walk can also try a name that is
        // already taken.
        if (qobject_cast<QLineEdit *>(QApplication::focusWidget())) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("n%1").arg(pick(100)));
            key(pick(2) ? Qt::Key_Return : Qt::Key_Escape);
        }
    }
    void sheet()
    {
        static const QKeyCombination chords[] = {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_N),
                                                 QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F),
                                                 QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Q),
                                                 QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_BracketRight)};
        const QKeyCombination chosen = chords[pick(4)];
        key(chosen.key(), chosen.keyboardModifiers());
        // A wait of 0 to 2 ms, so the cancel can reach a sheet that has barely opened.
        QTest::qWait(pick(3));
        if (pick(2))
            key(Qt::Key_Escape);
        closeSheetAndMenus();
    }
    // The Menu key's menu, and its Bulk Rename… or Compress… sheet, opened and cancelled.
    void bulkRename()
    {
        key(Qt::Key_Menu);
        // The menu appears once the item's facts are gathered, and this step does not wait for
        // that. If it is not up yet, nothing is triggered, and closeSheetAndMenus() closes it if
        // it has come by then.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu) {
            const QString wanted = pick(2) ? QStringLiteral("Bulk Rename…") : QStringLiteral("Compress…");
            for (QAction *action : menu->actions()) {
                if (action->text() == wanted && action->isEnabled()) {
                    action->trigger();
                    break;
                }
            }
            menu->close();
        }
        QTest::qWait(pick(3));
        closeSheetAndMenus();
    }
    void focusPane() { key(pick(2) ? Qt::Key_Right : Qt::Key_Left, Qt::MetaModifier | Qt::AltModifier); }
    void swapPanes() { key(Qt::Key_S, Qt::MetaModifier | Qt::AltModifier); }
    void style()
    {
        const int pane = activeIndex();
        if (PaneView *view = m_f.paneView(pane)) {
            // The cast relies on the styles being numbered 0 to 3.
            const auto chosen = FileViewStyle(pick(4));
            if (QToolButton *button = view->fileList()->styleBar()->styleButton(chosen); button && button->isVisible())
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    // Widths from 900 to 1499 and heights from 600 to 999.
    void resize() { m_f.window->resize(900 + pick(600), 600 + pick(400)); }
    void filter()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        // One letter from a to f. When no Escape follows, the step leaves the field as it is, and
        // the next step starts from there.
        if (qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            QTest::keyClicks(QApplication::focusWidget(), QString(QChar(u'a' + pick(6))));
        if (pick(2))
            key(Qt::Key_Escape);
    }
    void moveTab()
    {
        const QList<PaneState *> panes = m_f.app->panes();
        if (panes.size() < 2)
            return;
        PaneState *from = panes.at(pick(int(panes.size())));
        PaneState *to = panes.at(pick(int(panes.size())));
        // Source and target are drawn separately, so they can be the same pane. The index is
        // absent half the time and otherwise 0 to 2, which may lie past the target's last tab.
        const TabPayload payload{from->activeTab()->id(), from->id(), from->activeTab()->url()};
        PaneOperations::moveTab(*m_f.app, *to, payload, pick(2) ? std::optional<int>(pick(3)) : std::nullopt);
    }
    void copyPaste()
    {
        key(pick(3) ? Qt::Key_C : Qt::Key_X, Qt::ControlModifier);
        // Moves the focus left or right between the two keys, so that the paste usually goes to
        // another pane than the copy or cut.
        focusPane();
        key(Qt::Key_V, Qt::ControlModifier);
    }
    void otherPane() { key(pick(4) ? Qt::Key_F5 : Qt::Key_F6); }
    void hiddenFiles() { key(Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier); }
    void quickLook()
    {
        key(Qt::Key_Space);
        QTest::qWait(pick(3));
        key(Qt::Key_Escape);
    }

    WindowFixture &m_f;
    // Every choice of the walk draws from this one generator. An extra pick() anywhere shifts all
    // later choices for the same seed.
    std::mt19937 m_random;
    QStringList m_folders;
    QString m_last;
};

void makeTree(WindowFixture &f, QStringList &folders)
{
    // The empty string stands for the tree's root. The list stays fixed while the walk renames and
    // trashes things, so a later navigation may aim at a folder that no longer exists.
    folders = {QString(), QStringLiteral("apps"), QStringLiteral("docs"), QStringLiteral("docs/deep"), QStringLiteral("media")};
    // Gives app-0000.bin to app-0039.bin, with sizes from 0 to 1443 bytes (39 * 37), so the first
    // file is empty.
    for (int i = 0; i < 40; ++i)
        f.tree.makeFile(QStringLiteral("apps/app-%1.bin").arg(i, 4, 10, QLatin1Char('0')), QByteArray(i * 37, 'x'));
    for (int i = 0; i < 12; ++i) {
        f.tree.makeFile(QStringLiteral("docs/note-%1.txt").arg(i), "text");
        f.tree.makeFile(QStringLiteral("docs/deep/part-%1.md").arg(i), "# part");
        f.tree.makeFile(QStringLiteral("media/.hidden-%1").arg(i), "h");
    }
    f.tree.makeFile(QStringLiteral("media/picture.png"), "not really");
    f.tree.makeFile(QStringLiteral("top.txt"), "top");
}

// The window is whole: every pane it shows has its view, every view its rows model.
bool isWhole(const WindowFixture &f)
{
    if (!f.window->isVisible() || f.app->panes().isEmpty())
        return false;
    for (PaneView *view : f.window->paneContainer()->paneViews()) {
        if (!view || !view->fileList() || !view->fileList()->controller()->model())
            return false;
    }
    return true;
}

} // namespace

// Two tests on the same tree: a fixed sequence that waits for each menu, sheet and field, and a
// random walk that mostly does not wait. Both start with two panes on apps and docs and check
// isWhole() as they go.
class WindowWalkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // What ended in a crash once: duplicate, a bulk-rename sheet opened and cancelled, window
    // resizes, pane-count changes and a navigation typed into the address bar, twice over.
    void theReportedSequence()
    {
        WindowFixture f(2);
        QStringList folders;
        makeTree(f, folders);
        QVERIFY(f.show(0, QStringLiteral("apps")));
        QVERIFY(f.show(1, QStringLiteral("docs")));
        for (int round = 0; round < 3; ++round) {
            // Pane 0 is made active in each round, because the address typed at the end of the
            // round is awaited in pane 0.
            f.activate(0);
            f.list(0)->focusRows();
            WindowFixture::key(Qt::Key_Down);
            WindowFixture::key(Qt::Key_D, Qt::ControlModifier);
            WindowFixture::key(Qt::Key_Menu);
            QTRY_VERIFY(QApplication::activePopupWidget()); // shown once the item's facts are gathered
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions()) {
                    if (action->text() == QStringLiteral("Bulk Rename…"))
                        action->trigger();
                }
                menu->close();
            }
            QTRY_VERIFY(f.sheet());
            f.sheet()->reject();
            // The sheet has to be gone before the window is made active again and gets the next
            // keys.
            QTRY_VERIFY(!f.sheet());
            QApplication::setActiveWindow(f.window.get());
            // Over the three rounds the width here is 950, 1050 and 1150, and the height further
            // down is 900, 850 and 800. The pane count goes from 2 to 3 and back between them.
            f.window->resize(950 + 100 * round, 640);
            WindowFixture::key(Qt::Key_3, Qt::ControlModifier);
            WindowFixture::settle();
            f.window->resize(1300, 900 - 50 * round);
            WindowFixture::key(Qt::Key_2, Qt::ControlModifier);
            WindowFixture::settle();
            WindowFixture::key(Qt::Key_L, Qt::ControlModifier);
            // Waits for the field to have the focus. The macro ends the test if that never
            // happens, so the cast below is not null.
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            field->selectAll();
            // Rounds 0 and 2 go to docs/deep and round 1 to apps, so each round moves to a
            // different folder from the one before.
            QTest::keyClicks(field, f.tree.path(round % 2 ? QStringLiteral("apps") : QStringLiteral("docs/deep")));
            WindowFixture::key(Qt::Key_Return);
            QVERIFY(f.waitLoaded(0, f.app->panes().at(0)->activeTab()->url()));
            QVERIFY(isWhole(f));
        }
    }

    // At least 2,000 steps in the long run (PELK_WALK_STEPS=2000, see docs/testing.md).
    void aSeededWalkThroughTheWindow()
    {
        const int steps = fromEnvironment("PELK_WALK_STEPS", 300);
        const auto seed = quint32(fromEnvironment("PELK_WALK_SEED", 59));
        WindowFixture f(2);
        QStringList folders;
        makeTree(f, folders);
        QVERIFY(f.show(0, QStringLiteral("apps")));
        QVERIFY(f.show(1, QStringLiteral("docs")));
        Walk walk(f, seed);
        walk.setFolders(folders);
        for (int i = 0; i < steps; ++i) {
            walk.step();
            // Checked after each step, so a failure points at the step that caused it, for example
            // "seed 59, step 12 (trash)". Steps count from 0.
            QVERIFY2(isWhole(f), qPrintable(QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(i).arg(walk.last())));
        }
        // The last step may have left a sheet or work in progress. Closing it and waiting 50 ms
        // lets late results arrive before the final check.
        walk.closeSheetAndMenus();
        WindowFixture::settle(50);
        QVERIFY(isWhole(f));
    }
};

PELK_TEST_CLASS(WindowWalkTest)
#include "WindowWalkTest.moc"
