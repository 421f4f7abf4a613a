#pragma once

#include "../Shell/ShellTestSupport.h"
#include "../../Models/Terminal/TerminalTestSupport.h"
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
    XServer()
    {
        m_savedDisplay = qgetenv("DISPLAY");
        for (int number = 160; number < 200 && m_display.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            // Its output and errors are not read.
            PelkTest::SpawnedProcess::Options options;
            options.output = PelkTest::SpawnedProcess::Stream::null;
            options.errors = PelkTest::SpawnedProcess::Stream::null;
            if (!m_server.start(QStringLiteral("/usr/bin/Xvfb"),
                                {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                 QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")},
                                options))
                return;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            for (int i = 0; i < 200 && !QFile::exists(socket) && m_server.isRunning(); ++i)
                QThread::msleep(50);
            if (QFile::exists(socket) && m_server.isRunning())
                m_display = QStringLiteral(":%1").arg(number);
            else
                m_server.waitForExit(2000);
        }
        if (!m_display.isEmpty())
            qputenv("DISPLAY", m_display.toLatin1());
    }
    ~XServer()
    {
        qputenv("DISPLAY", m_savedDisplay);
        m_server.terminate();
        m_server.waitForExit(5000);
    }
    bool isRunning() const { return !m_display.isEmpty(); }

private:
    PelkTest::SpawnedProcess m_server;
    QString m_display;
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
