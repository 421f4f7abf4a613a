#pragma once

#include "../Shell/ShellTestSupport.h"
#include "../../Models/Terminal/TerminalTestSupport.h"
#include "PrivateXServer.h"
#include "SpawnedProcess.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Terminal/TerminalSession.h"
#include "Models/AppState/SheetState.h"
#include "Views/Terminal/ActiveSessionView.h"
#include "Views/Terminal/TerminalField.h"
#include "Views/Terminal/TerminalOutputView.h"
#include "Views/Terminal/TerminalPanel.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <csignal>

namespace PelkTest {

// A login shell on a busy two-core machine (the suite beside servers) can take well over ten
// seconds to answer its first line: the wait is a ceiling, never a measure.
constexpr int kShellWait = 60000;

// A main window with its terminal shown (bash as the shell, so tests read bash's own words).
struct TerminalWindow : ShellWindow
{
    Pelk::TerminalPanel *panel = nullptr;

    // The active file tab shows folder (when given) when the terminal first shows.
    explicit TerminalWindow(const QUrl &folder = {}, Pelk::ShellHooks hooks = {}) : ShellWindow(std::move(hooks))
    {
        qputenv("SHELL", "/bin/bash");
        if (folder.isValid())
            app->activePane()->activeTab()->navigate(folder);
        panel = window->findChild<Pelk::TerminalPanel *>();
        window->sheetState()->setTerminalVisible(true);
    }
    Pelk::SheetState &sheets() const { return *window->sheetState(); }
    Pelk::ActiveSessionView *view() const { return panel->sessionView(); }
    Pelk::TerminalField *line() const { return view()->inputField(); }
    Pelk::TerminalSession *session() const { return panel->activeSession(); }
    QString shown() const { return view()->outputView()->shownText(); }
};

// Types text into the field and presses Return.
inline void typeLine(QWidget *field, const QString &text)
{
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Whether the text shows line as a whole line of its own.
inline bool showsLine(const QString &text, const QString &line)
{
    return text.contains(QRegularExpression(QStringLiteral("(^|\\n)") + QRegularExpression::escape(line)
                                            + QStringLiteral("(\\n|$)")));
}

// The shell's children named name.
inline QList<qint64> childrenNamed(qint64 shell, const QByteArray &name)
{
    QList<qint64> found;
    for (const TerminalTest::ProcessInfo &child : TerminalTest::childrenOf(shell)) {
        if (child.name == name && child.state != 'Z')
            found.append(child.pid);
    }
    return found;
}

inline QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// A private X server (Xvfb) for the external terminals the tests start; DISPLAY points at it
// while it lives.
class XServer
{
public:
    XServer() : m_savedDisplay(qgetenv("DISPLAY"))
    {
        if (m_server.isRunning())
            qputenv("DISPLAY", m_server.display().toLatin1());
    }
    ~XServer() { qputenv("DISPLAY", m_savedDisplay); }
    bool isRunning() const { return m_server.isRunning(); }

private:
    PelkTest::PrivateXServer m_server;
    QByteArray m_savedDisplay;
};

// A process whose environment holds NAME=value and whose program is named program (a process
// the code under test started, tagged by the test through its own environment).
inline qint64 findTagged(const QByteArray &program, const QByteArray &tag)
{
    for (const TerminalTest::ProcessInfo &process : TerminalTest::processes()) {
        if (QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(process.pid))).fileName().toLatin1() != program)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(process.pid));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(tag))
            return process.pid;
    }
    return 0;
}

inline QString workingFolderOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

} // namespace PelkTest
