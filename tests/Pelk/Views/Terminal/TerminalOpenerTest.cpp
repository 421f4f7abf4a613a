#include "TestRegistry.h"
#include "TempTree.h"
#include "TerminalViewTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"
#include "Views/FileList/FileListView.h"
#include "Views/Terminal/TerminalPanelHeader.h"
#include "Views/Terminal/TerminalToggle.h"

#include <QMessageBox>
#include <QToolButton>

#include <csignal>

using namespace Pelk;
using PelkTest::kShellWait;
using PelkTest::buttonNamed;
using PelkTest::TempTree;
using PelkTest::TerminalWindow;

namespace {

// Sets an environment variable for the life of the object.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value) : m_name(name), m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable() { qputenv(m_name, m_saved); }

private:
    const char *m_name;
    QByteArray m_saved;
};

// A PATH that finds xterm as the only terminal (and setsid, which starts it).
QByteArray pathWithXterm(TempTree &tree)
{
    const QString bin = tree.makeDir(QStringLiteral("xterm-bin"));
    QFile::link(QStringLiteral("/usr/bin/xterm"), bin + QStringLiteral("/xterm"));
    QFile::link(QStringLiteral("/usr/bin/setsid"), bin + QStringLiteral("/setsid"));
    return QFile::encodeName(bin);
}

// A PATH of every tool in /usr/bin but the terminals.
QByteArray pathWithoutTerminals(TempTree &tree)
{
    const QString bin = tree.makeDir(QStringLiteral("no-terminal-bin"));
    const QStringList terminals{"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
                                "kitty", "alacritty", "foot", "xterm", "lxterm", "uxterm"};
    for (const QString &name : QDir(QStringLiteral("/usr/bin")).entryList(QDir::Files | QDir::System)) {
        if (!terminals.contains(name))
            QFile::link(QStringLiteral("/usr/bin/") + name, bin + u'/' + name);
    }
    return QFile::encodeName(bin);
}

// A private X server, and xterm as the only terminal on PATH; what starts meanwhile inherits a
// tag of this test in its environment, by which the test finds it.
struct XtermSetup
{
    PelkTest::XServer x;
    TempTree tree;
    ScopedVariable path{"PATH", pathWithXterm(tree)};
    QByteArray tagValue = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    ScopedVariable tagged{"PELK_TEST_TAG", tagValue};

    // The xterm started since, or 0.
    qint64 started() const { return PelkTest::findTagged("xterm", "PELK_TEST_TAG=" + tagValue); }
};

// An xterm a test started, ended with the test.
struct StartedTerminal
{
    qint64 pid = 0;
    ~StartedTerminal()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
};

} // namespace

class TerminalOpenerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void questionQuotesTheLine_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("markup as typed") << "<b>x</b>" << "<b>x</b>";
        QTest::newRow("at most 60 characters") << QString(50, u'a') + QString(20, u'b') << QString(50, u'a') + QString(10, u'b');
        QTest::newRow("untrimmed") << "  ls  " << "  ls  ";
        // Characters as people count them: an accent written apart or a flag is one.
        QTest::newRow("whole characters") << QString(59, u'a') + QStringLiteral("e\u0301\U0001F1EB\U0001F1F7")
                                          << QString(59, u'a') + QStringLiteral("e\u0301");
    }
    void questionQuotesTheLine()
    {
        QFETCH(QString, input);
        QFETCH(QString, quoted);
        QCOMPARE(TerminalPanel::popOutDetail(input),
                 QStringLiteral("You're popping out to an external terminal \u2014 the text you typed (\u201c") + quoted
                     + QStringLiteral("\u201d) won't carry across."));
    }

    // A typed line asks first, quoted as plain text; Cancel changes nothing, Pop Out starts
    // the terminal in the session's folder and keeps the line, the tab and its shell.
    void popOutStartsXtermInTheSessionsFolder()
    {
        XtermSetup xterms;
        if (!xterms.x.isRunning())
            QSKIP("Xvfb could not start");
        const QString sub = xterms.tree.makeDir(QStringLiteral("session folder"));
        TerminalWindow w(xterms.tree.url());
        QTRY_VERIFY_WITH_TIMEOUT(w.view() && w.session()->hasShell(), kShellWait);
        blockingWait(w.session()->run(QStringLiteral("cd ") + sub));
        QTRY_COMPARE_WITH_TIMEOUT(w.session()->cwd(), QUrl::fromLocalFile(sub), kShellWait);
        // A line of spaces is nothing to lose: no question.
        QTest::keyClicks(w.line(), QStringLiteral("  \t "));
        w.panel->header()->popOutButton()->click();
        QVERIFY(!w.panel->question());
        {
            StartedTerminal first;
            QTRY_VERIFY_WITH_TIMEOUT((first.pid = xterms.started()) != 0, kShellWait);
            QCOMPARE(PelkTest::workingFolderOf(first.pid), sub);
        }
        QTRY_COMPARE_WITH_TIMEOUT(xterms.started(), 0, kShellWait);
        w.line()->clear();
        QTest::keyClicks(w.line(), QStringLiteral("<b>x</b>"));
        w.panel->header()->popOutButton()->click();
        QMessageBox *question = w.panel->question();
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->text(), QStringLiteral("Discard your unsent command?"));
        QCOMPARE(question->textFormat(), Qt::PlainText);
        // The typed markup is quoted as written there too: escaped, never drawn bold.
        QCOMPARE(question->informativeText(), plainRichText(TerminalPanel::popOutDetail(QStringLiteral("<b>x</b>"))));
        buttonNamed(question, QStringLiteral("Cancel"))->click();
        QTest::qWait(500);
        QCOMPARE(xterms.started(), 0);
        QCOMPARE(w.line()->text(), QStringLiteral("<b>x</b>"));

        const qint64 shell = w.session()->shellPid();
        w.panel->header()->popOutButton()->click();
        QTRY_VERIFY(w.panel->question() && w.panel->question()->isVisible());
        buttonNamed(w.panel->question(), QStringLiteral("Pop Out"))->click();
        StartedTerminal xterm;
        QTRY_VERIFY_WITH_TIMEOUT((xterm.pid = xterms.started()) != 0, kShellWait);
        QCOMPARE(PelkTest::workingFolderOf(xterm.pid), sub);
        QCOMPARE(w.line()->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(w.session()->shellPid(), shell);
        QVERIFY(w.sheets().terminalVisible());
    }

    // Ctrl+` with the preference on (its default) opens the active file tab's folder in xterm
    // and leaves the panel as it was.
    void toggleOpensXtermInTheActiveTabsFolder()
    {
        XtermSetup xterms;
        if (!xterms.x.isRunning())
            QSKIP("Xvfb could not start");
        const QString folder = xterms.tree.makeDir(QStringLiteral("tab folder"));
        PelkTest::ShellWindow w;
        QVERIFY(PreferencesStore::shared().terminalOpenInExternalApp());
        w.app->activePane()->activeTab()->navigate(FileNameCodec::fileUrl(folder));
        w.window->paneContainer()->activePaneView()->fileList()->currentBody()->setFocus();
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_QuoteLeft, Qt::ControlModifier);
        StartedTerminal xterm;
        QTRY_VERIFY_WITH_TIMEOUT((xterm.pid = xterms.started()) != 0, kShellWait);
        QCOMPARE(PelkTest::workingFolderOf(xterm.pid), folder);
        QVERIFY(!w.window->sheetState()->terminalVisible());
        QVERIFY(w.window->sheetState()->terminalTabs().isEmpty());
    }

    // Without any terminal the desktop opens the folder: its folder handler (here a script
    // that records its arguments) gets the folder's path.
    void withoutATerminalTheFolderOpens()
    {
        TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("opened here"));
        const QString record = tree.path(QStringLiteral("handler-arguments"));
        const QString handler = tree.makeFile(QStringLiteral("handler.sh"),
                                              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + "'\n");
        QFile::setPermissions(handler, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString config = tree.makeDir(QStringLiteral("config"));
        const QString data = tree.makeDir(QStringLiteral("data"));
        tree.makeFile(QStringLiteral("config/mimeapps.list"), "[Default Applications]\ninode/directory=pelk-record.desktop\n");
        tree.makeFile(QStringLiteral("data/applications/pelk-record.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Record\nExec=" + QFile::encodeName(handler) + " %f\n"
                      "MimeType=inode/directory;\n");
        ScopedVariable path("PATH", pathWithoutTerminals(tree));
        ScopedVariable configHome("XDG_CONFIG_HOME", QFile::encodeName(config));
        ScopedVariable dataHome("XDG_DATA_HOME", QFile::encodeName(data));
        ScopedVariable display("DISPLAY", ":pelk-none"); // the opener asks only whether there is one
        TerminalToggle::openExternalTerminal(FileNameCodec::fileUrl(folder));
        QTRY_COMPARE_WITH_TIMEOUT(tree.read(QStringLiteral("handler-arguments")), QFile::encodeName(folder) + '\n', kShellWait);
    }
};

PELK_TEST_CLASS(TerminalOpenerTest)
#include "TerminalOpenerTest.moc"
