// The terminal's command line under X11, whose key scheme makes Ctrl+K, Ctrl+U and the like
// editing chords that the offscreen platform's does not: real key presses into a private X
// server (the suite runs offscreen, so this class runs itself again there).
#include "TestRegistry.h"
#include "TerminalViewTestSupport.h"
#include "PrivateXServer.h"
#include "TempTree.h"

#include "../FileList/FileListTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListView.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"
#include "Views/Terminal/TerminalPanelHeader.h"

#include <QToolButton>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

using namespace Pelk;
using PelkTest::kShellWait;

namespace {

int xdotool(const QStringList &arguments)
{
    return PelkTest::runTool(QStringLiteral("/usr/bin/xdotool"), arguments);
}

int keys(const QString &chords)
{
    return xdotool(QStringList{QStringLiteral("key")} + chords.split(QLatin1Char(' ')));
}

int click(const QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

// Types `text` into `field` a key at a time, each waited for: xdotool's own "type" sends a
// burst that a loaded X server was seen to drop a letter of.
bool typeInto(QLineEdit *field, const QString &text)
{
    const QString before = field->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (keys(c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c)) != 0)
            return false;
        const QString expected = before + text.left(i + 1);
        if (!QTest::qWaitFor([&] { return field->text() == expected; }))
            return false;
    }
    return true;
}

// Runs the class again in a private X server, where the keys are real; false when this run is
// already there.
bool ranInXServer(int &exitCode)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return false;
    exitCode = 0;
    for (const char *tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"}) {
        if (!QFileInfo::exists(QString::fromLatin1(tool))) {
            exitCode = -2;
            return true;
        }
    }
    PelkTest::PrivateXServer server;
    exitCode = server.isRunning() ? server.runClass(QStringLiteral("TerminalKeysX11Test")) : -1;
    return true;
}

} // namespace

class TerminalKeysX11Test : public QObject
{
    Q_OBJECT
private:
    int m_exitCode = 0;
    bool m_ranElsewhere = false;

private Q_SLOTS:
    void initTestCase()
    {
        m_ranElsewhere = ranInXServer(m_exitCode);
        if (m_exitCode == -2)
            QSKIP("needs Xvfb and xdotool (scripts/packages/test/tests.txt)");
    }

    // A file selected in the list, the command line clicked and typed into, and the shell's
    // word-deleting chords pressed there (Ctrl+W, then Ctrl+Backspace): they edit the line,
    // and neither closes the terminal's tab nor trashes the file, whose selection stays as it
    // was (Ctrl+A goes to the line's start, it selects no files). The panel's own chord
    // (Ctrl+Shift+W) closes the last tab, and the keys go back to the rows, never to a button.
    void shellChordsStayInTheLine()
    {
        if (m_ranElsewhere) {
            QCOMPARE(m_exitCode, 0);
            return;
        }
        PelkTest::TempTree tree;
        for (int i = 1; i <= 11; ++i)
            tree.makeFile(QStringLiteral("s%1.txt").arg(i), "text");
        PelkTest::TerminalWindow w(tree.url());
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QCOMPARE(xdotool({QStringLiteral("windowfocus"), QString::number(w.window->winId())}), 0);
        QTRY_VERIFY(w.window->isActiveWindow());
        FileListView *list = w.window->paneContainer()->activePaneView()->fileList();
        QVERIFY(PelkTest::waitListLoaded(*list->controller(), tree.url()));
        const QUrl file = QUrl::fromLocalFile(tree.path(QStringLiteral("s1.txt")));
        list->focusRows();
        list->controller()->setSelection({file});
        QTRY_COMPARE(w.app->selectedURLs(), QSet<QUrl>{file});
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session() && w.session()->hasShell(), kShellWait);

        QCOMPARE(click(w.line()), 0);
        QTRY_VERIFY(w.line()->hasFocus());
        // The line, or a mark that it is gone (a key closed the terminal's tab).
        const auto typed = [&w] { return w.view() ? w.line()->text() : QStringLiteral("(no line)"); };
        QVERIFY(typeInto(w.line(), QStringLiteral("echo abc def")));
        QCOMPARE(typed(), QStringLiteral("echo abc def"));
        QCOMPARE(keys(QStringLiteral("ctrl+w")), 0);
        QTRY_COMPARE(typed(), QStringLiteral("echo abc "));
        QCOMPARE(keys(QStringLiteral("ctrl+BackSpace")), 0);
        QTRY_COMPARE(typed(), QStringLiteral("echo "));
        QCOMPARE(keys(QStringLiteral("ctrl+a x")), 0);
        QTRY_COMPARE(typed(), QStringLiteral("xecho "));
        QCOMPARE(keys(QStringLiteral("ctrl+e y")), 0);
        QTRY_COMPARE(typed(), QStringLiteral("xecho y"));
        QCOMPARE(keys(QStringLiteral("Left ctrl+k")), 0);
        QTRY_COMPARE(typed(), QStringLiteral("xecho "));
        QCOMPARE(keys(QStringLiteral("Home Right ctrl+u")), 0);
        QTRY_COMPARE(typed(), QStringLiteral("echo "));
        QVERIFY(w.panel->isVisible());
        QVERIFY(w.line()->hasFocus());
        QCOMPARE(w.sheets().terminalTabs().size(), 1);
        QCOMPARE(w.app->selectedURLs(), QSet<QUrl>{file});
        QVERIFY(QFileInfo::exists(tree.path(QStringLiteral("s1.txt"))));
        QCOMPARE(int(w.app->activePane()->tabs().size()), 1);

        QCOMPARE(keys(QStringLiteral("ctrl+shift+w")), 0);
        QTRY_VERIFY(!w.panel->isVisible());
        QTRY_VERIFY(QApplication::focusWidget() == list->currentBody());
        QCOMPARE(w.app->selectedURLs(), QSet<QUrl>{file});
        QVERIFY(QFileInfo::exists(tree.path(QStringLiteral("s1.txt"))));
    }

    void keysComeBackAfterAReverseSearch_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("found"); // the search ends on a match taken with Return
        QTest::newRow("search left with Escape, the panel's key") << false << false;
        QTest::newRow("search left with Escape, the panel's button") << true << false;
        QTest::newRow("a match run, the panel's key") << false << true;
    }
    // The rows have the keys, the line is clicked, a reverse search starts and ends, and the
    // panel closes by its key or its button: the keys are back on the rows, so Space previews the
    // selected file (on the pane's "+", where the search used to leave them, it opened a tab).
    void keysComeBackAfterAReverseSearch()
    {
        if (m_ranElsewhere)
            return;
        QFETCH(bool, byButton);
        QFETCH(bool, found);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "text");
        PelkTest::TerminalWindow w(tree.url());
        PreferencesStore::shared().setTerminalOpenInExternalApp(false);
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QCOMPARE(xdotool({QStringLiteral("windowfocus"), QString::number(w.window->winId())}), 0);
        QTRY_VERIFY(w.window->isActiveWindow());
        FileListView *list = w.window->paneContainer()->activePaneView()->fileList();
        QVERIFY(PelkTest::waitListLoaded(*list->controller(), tree.url()));
        const QUrl file = QUrl::fromLocalFile(tree.path(QStringLiteral("a.txt")));
        list->focusRows();
        list->controller()->setSelection({file});
        QTRY_COMPARE(w.app->selectedURLs(), QSet<QUrl>{file});
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session() && w.session()->hasShell(), kShellWait);
        QCOMPARE(click(w.line()), 0);
        QTRY_VERIFY(w.line()->hasFocus());
        if (found) {
            QVERIFY(typeInto(w.line(), QStringLiteral("true")));
            QCOMPARE(keys(QStringLiteral("Return")), 0);
            QTRY_VERIFY(w.line()->text().isEmpty());
        }

        QCOMPARE(keys(QStringLiteral("ctrl+r")), 0);
        QTRY_VERIFY(w.view()->isSearching() && w.view()->searchField()->hasFocus());
        QVERIFY(typeInto(w.view()->searchField(), QStringLiteral("tru")));
        if (found) {
            QTRY_COMPARE(w.view()->searchMatch(), std::optional<QString>(QStringLiteral("true")));
            QCOMPARE(keys(QStringLiteral("Return")), 0);
        } else {
            QCOMPARE(keys(QStringLiteral("Escape")), 0);
        }
        QTRY_VERIFY(!w.view()->isSearching() && w.line()->hasFocus());
        const int tabs = int(w.app->activePane()->tabs().size());
        if (byButton)
            QCOMPARE(click(w.panel->header()->closeButton()), 0);
        else
            QCOMPARE(keys(QStringLiteral("ctrl+grave")), 0);
        QTRY_VERIFY(!w.panel->isVisible());
        QTRY_VERIFY2(QApplication::focusWidget() == list->currentBody(), qPrintable(QDebug::toString(QApplication::focusWidget())));

        QCOMPARE(keys(QStringLiteral("space")), 0);
        QTRY_COMPARE(w.sheets().quickLookURL(), file);
        QCOMPARE(int(w.app->activePane()->tabs().size()), tabs);
    }

    // The chord this key scheme makes delete-to-end is the line's like the shell's other line
    // chords (the palette does not open); a field that keeps every chord (the list's filter)
    // keeps it too.
    void deleteToEndInEveryField()
    {
        if (m_ranElsewhere)
            return;
        PelkTest::TempTree tree;
        PelkTest::TerminalWindow w(tree.url());
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QCOMPARE(xdotool({QStringLiteral("windowfocus"), QString::number(w.window->winId())}), 0);
        QTRY_VERIFY(w.window->isActiveWindow());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session() && w.session()->hasShell(), kShellWait);
        w.view()->focusLine();
        QTRY_VERIFY(w.line()->hasFocus());

        QVERIFY(typeInto(w.line(), QStringLiteral("echo one two")));
        QCOMPARE(keys(QStringLiteral("ctrl+a Right Right Right Right ctrl+k")), 0);
        QTRY_COMPARE(w.line()->text(), QStringLiteral("echo"));
        QVERIFY(!w.app->commandPaletteVisible());
        QVERIFY(w.line()->hasFocus());

        FileListView *list = w.window->paneContainer()->activePaneView()->fileList();
        list->focusRows();
        QCOMPARE(keys(QStringLiteral("ctrl+f")), 0);
        QLineEdit *filter = nullptr;
        QTRY_VERIFY((filter = qobject_cast<QLineEdit *>(QApplication::focusWidget())) && list->isAncestorOf(filter));
        QVERIFY(typeInto(filter, QStringLiteral("abc")));
        QCOMPARE(keys(QStringLiteral("Left ctrl+k")), 0);
        QTRY_COMPARE(filter->text(), QStringLiteral("ab"));
        QVERIFY(!w.app->commandPaletteVisible());
    }
};

PELK_TEST_CLASS(TerminalKeysX11Test)
#include "TerminalKeysX11Test.moc"
