// The keys go back to where they were when a panel or a sheet that took them closes: to the
// rows or to the field that had them, never to a button beside them (a pane's "+", where the
// next key meant for the closed panel would open a tab or trash the selected files).
#include "TestRegistry.h"
#include "WindowTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/Shell/WindowSlot.h"
#include "Views/Terminal/ActiveSessionView.h"
#include "Views/Terminal/TerminalField.h"
#include "Views/Terminal/TerminalPanel.h"

#include <QLineEdit>
#include <QPointer>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

enum class Panel { terminalTab, terminalKey, terminalSearched, inspector, sidebar, queue, quickLook };

// The widgets that take the keyboard while it lives.
struct FocusTrail : QObject
{
    QList<QPointer<QWidget>> widgets;
    FocusTrail() { qApp->installEventFilter(this); }
    ~FocusTrail() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            widgets.append(static_cast<QWidget *>(watched));
        return false;
    }
};

// The first control inside that the keyboard reaches by Tab, given the keys as a click would.
bool focusFirstControl(QWidget *inside)
{
    if (!inside)
        return false;
    for (QWidget *control : inside->findChildren<QWidget *>()) {
        if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::MouseFocusReason);
            return QTest::qWaitFor([control] { return control->hasFocus(); });
        }
    }
    return false;
}

// Opens the panel as the menu or a click would and puts the keys inside it.
bool open(Panel panel, WindowFixture &f)
{
    switch (panel) {
    case Panel::terminalTab:
    case Panel::terminalKey:
    case Panel::terminalSearched: {
        PreferencesStore::shared().setTerminalOpenInExternalApp(false);
        f.sheets().setTerminalVisible(true);
        auto *terminal = f.window->findChild<TerminalPanel *>();
        if (!QTest::qWaitFor([terminal] { return terminal->sessionView() && terminal->sessionView()->inputField()->hasFocus(); }))
            return false;
        if (panel != Panel::terminalSearched)
            return true;
        // A reverse search started and left: its row hides with the keys, twice.
        ActiveSessionView *view = terminal->sessionView();
        WindowFixture::key(Qt::Key_R, Qt::ControlModifier);
        if (!QTest::qWaitFor([view] { return view->searchField()->hasFocus(); }))
            return false;
        WindowFixture::key(Qt::Key_Escape);
        return QTest::qWaitFor([view] { return !view->isSearching() && view->inputField()->hasFocus(); });
    }
    case Panel::inspector:
        f.app->setInspectorVisible(true);
        return QTest::qWaitFor([&f] { return f.window->inspectorSlot()->content() && f.window->inspectorSlot()->content()->isVisible(); })
               && focusFirstControl(f.window->inspectorSlot()->content());
    case Panel::sidebar: return focusFirstControl(f.window->sidebarSlot());
    case Panel::queue:
        f.sheets().setQueuePanelPresented(true);
        if (!QTest::qWaitFor([&f] { return f.sheet() && f.sheet()->isVisible(); }))
            return false;
        QApplication::setActiveWindow(f.sheet());
        return QTest::qWaitFor([&f] { return QApplication::activeWindow() == f.sheet(); });
    case Panel::quickLook:
        WindowFixture::key(Qt::Key_Space);
        return QTest::qWaitFor([&f] { return !f.sheets().quickLookURL().isEmpty(); });
    }
    return false;
}

// Closes the panel by its key, pressed where the keys are.
void close(Panel panel, WindowFixture &f)
{
    switch (panel) {
    case Panel::terminalTab: WindowFixture::key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier); break;
    case Panel::terminalKey:
    case Panel::terminalSearched: WindowFixture::key(Qt::Key_QuoteLeft, Qt::ControlModifier); break;
    case Panel::inspector: WindowFixture::key(Qt::Key_I, Qt::ControlModifier | Qt::AltModifier); break;
    case Panel::sidebar: WindowFixture::key(Qt::Key_S, Qt::ControlModifier | Qt::MetaModifier); break;
    case Panel::queue:
        WindowFixture::key(Qt::Key_Escape);
        QTRY_VERIFY(!f.sheet());
        QApplication::setActiveWindow(f.window.get()); // as the window manager does
        break;
    case Panel::quickLook: WindowFixture::key(Qt::Key_Escape); break;
    }
}

} // namespace

class PanelFocusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keysComeBackWhenAPanelCloses_data()
    {
        QTest::addColumn<Panel>("panel");
        QTest::addColumn<bool>("fromField"); // the list's filter had the keys, else its rows
        QTest::newRow("terminal's last tab, from the rows") << Panel::terminalTab << false;
        QTest::newRow("terminal's last tab, from the filter") << Panel::terminalTab << true;
        QTest::newRow("terminal's key, from the rows") << Panel::terminalKey << false;
        QTest::newRow("terminal's key after a reverse search, from the rows") << Panel::terminalSearched << false;
        QTest::newRow("terminal's key after a reverse search, from the filter") << Panel::terminalSearched << true;
        QTest::newRow("inspector, from the rows") << Panel::inspector << false;
        QTest::newRow("inspector, from the filter") << Panel::inspector << true;
        QTest::newRow("sidebar, from the rows") << Panel::sidebar << false;
        QTest::newRow("queue panel, from the rows") << Panel::queue << false;
        QTest::newRow("queue panel, from the filter") << Panel::queue << true;
        QTest::newRow("Quick Look, from the rows") << Panel::quickLook << false;
    }
    // With a file selected in the first of two panes, the panel opens and takes the keys, and
    // closes by its key: the keys are back where they were, no other control took them on the
    // way, and the first pane is still the active one with its selection.
    void keysComeBackWhenAPanelCloses()
    {
        QFETCH(Panel, panel);
        QFETCH(bool, fromField);
        WindowFixture f(2);
        for (const char *name : {"a/x.txt", "a/y.txt"})
            f.tree.makeFile(QString::fromLatin1(name), "x");
        QVERIFY(f.show(1, QStringLiteral("a")));
        QVERIFY(f.show(0, QStringLiteral("a")));
        f.activate(0);
        f.list(0)->focusRows();
        const QUrl file = f.url(QStringLiteral("a/x.txt"));
        f.controller(0)->setSelection({file});
        QTRY_COMPARE(f.app->selectedURLs(), QSet<QUrl>{file});
        QTRY_VERIFY(f.rows(0)->hasFocus());
        QWidget *start = f.rows(0);
        if (fromField) {
            WindowFixture::key(Qt::Key_F, Qt::ControlModifier);
            QTRY_VERIFY((start = qobject_cast<QLineEdit *>(QApplication::focusWidget())));
            WindowFixture::type(QStringLiteral("x"));
        }

        QVERIFY(open(panel, f));
        QVERIFY(!start->hasFocus());
        FocusTrail trail;
        close(panel, f);
        QTRY_VERIFY2(QApplication::focusWidget() == start, qPrintable(QDebug::toString(QApplication::focusWidget())));
        for (const QPointer<QWidget> &took : std::as_const(trail.widgets))
            QVERIFY2(took == start, took ? took->metaObject()->className() : "gone");
        QCOMPARE(f.app->activePaneID(), f.pane(0)->id());
        QCOMPARE(f.app->selectedURLs(), QSet<QUrl>{file});
    }
};

PELK_TEST_CLASS(PanelFocusTest)
#include "PanelFocusTest.moc"
