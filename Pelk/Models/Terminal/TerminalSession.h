#pragma once

#include "TerminalRecall.h"

#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace Pelk {

class PTYProcess;
class TerminalScreen;

// One terminal tab: a login shell on a pseudo-terminal drawn into a screen grid, the tab's
// folder, its name and its command history. The window's sheet state keeps the sessions, so
// hiding the terminal keeps every shell running; destroying a session ends its shell.
//
// A command is a whole line. With a live shell the line is written to it; `cd` too, as the
// folder it names (a leading ~ expanded, relative to the session's folder) quoted for the shell,
// so that the shell is where the panel says; the session's folder is the shell's own, read from
// the system after every command and frame. Without a live shell (it could not start, has exited
// or was stopped) `cd` changes the session's folder alone, and any other command runs once in a
// fresh login shell with standard input /dev/null, a time limit and an output cap, its output
// appended. Typed text never carries control characters or a second line into the shell: a
// text of several lines runs as one command per line.
//
// The shell's output is read off the main thread into the grid. Once per frame the session
// tells its views what changed (outputChanged); they read the lines they show from screen().
// `output` is the text those lines make (its last 204,800 grapheme clusters), made only when
// asked for. Main thread only.
class TerminalSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString output READ output WRITE setOutput NOTIFY outputChanged)
    Q_PROPERTY(QUrl cwd READ cwd NOTIFY cwdChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QStringList commandHistory READ commandHistory NOTIFY commandHistoryChanged)
    Q_PROPERTY(bool hasShell READ hasShell NOTIFY hasShellChanged)

public:
    static constexpr int defaultCommandTimeoutMs = 30000;
    static constexpr int frameIntervalMs = 16;

    explicit TerminalSession(QObject *parent = nullptr);
    ~TerminalSession() override;

    const QUuid &id() const { return m_id; }

    // What the session view shows: the screen's lines while the shell's output shows, then the
    // text appended since. Setting it shows the text alone until the shell writes again (the
    // panel's clear).
    QString output() const;
    void setOutput(const QString &text);
    // The parts of output for a view: whether the screen's lines show, the text after them
    // (all of it when they do not), and a count that grows whenever that text changes.
    bool showsScreen() const { return m_showsScreen; }
    const QString &textAfterScreen() const { return m_text; }
    const std::shared_ptr<TerminalScreen> &screen() const { return m_screen; }
    // The tab's folder: the home folder at first.
    const QUrl &cwd() const { return m_cwd; }
    // The name the user gave the tab; empty when it has none (the tab then shows its folder).
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &name);
    // Commands for recall, oldest first, at most 500.
    const QStringList &commandHistory() const { return m_recall.commands(); }
    bool hasShell() const;
    // The live shell's process id, or 0.
    qint64 shellPid() const;
    // The program the live shell runs in the foreground of its terminal (its name), or empty
    // while the shell itself has it (or there is no shell).
    QString foregroundProgram() const;

    // Starts (or restarts) the shell in folder: the output, the grid and the recall list
    // start over. A shell that cannot start leaves the session without one.
    void start(const QUrl &folder);
    // Ends the live shell, if any; later commands run one-shot.
    void stop();
    // Handles a typed or pasted text: each of its lines, in order (see above).
    QCoro::Task<> run(QString text);
    // One control character (3 for Ctrl+C, 4, 12, ...) to the live shell; nothing without one.
    void sendControlByte(quint8 value);
    // The screen's lines go into the scrollback and the screen shows blank (the line's Ctrl+L).
    void clearScreen();
    // Whether a program other than the shell holds the terminal's foreground (an editor, a
    // pager, a build): what is typed is then that program's, key by key.
    bool programInForeground() const;
    // What keys send (TerminalKeys) to the program on the terminal; nothing without a live shell.
    void sendKeys(const QByteArray &bytes);
    // The visible size in character cells, for the shell and the grid (each at least 1).
    void setSize(quint16 rows, quint16 cols);
    int rows() const;
    int cols() const;

    // The entry stepsBack places back from the newest among the commands beginning with prefix.
    std::optional<QString> historyEntry(int stepsBack, const QString &prefix) const
    {
        return m_recall.entry(stepsBack, prefix);
    }
    // The best history command containing query: ranked over the file's newest 5,000 lines as
    // they are when asked (another tab's command of a moment ago included), else the newest
    // matching command of this session. The file is read off the main thread.
    QCoro::Task<std::optional<QString>> reverseSearch(QString query);

    // The one-shot path's time limit (30 s).
    void setCommandTimeout(int milliseconds) { m_commandTimeoutMs = milliseconds; }
    // The history file (ShellHistory::defaultPath() unless set).
    void setHistoryPath(const QString &path) { m_recall.setPath(path); }

    // The shell a session runs: $SHELL, else the password database's, else /bin/bash, else
    // /bin/sh.
    static QString userShell();
    // Shown instead of sending a cd line whose path holds control characters.
    static QString controlCharactersMessage()
    {
        return QStringLiteral("cd: the path holds control characters, which the terminal would take as keys.");
    }

Q_SIGNALS:
    void outputChanged();
    void cwdChanged();
    void displayNameChanged();
    void commandHistoryChanged();
    void hasShellChanged();

private:
    void setCwd(const QUrl &url);
    void showText(const QString &text, bool afterScreen);
    void appendOutput(const QString &text);
    void frameDue();
    void publishFrame();
    void shellEnded(quint64 generation, int exitCode);
    void followShellFolder();
    void watchShellFolder();

    QCoro::Task<> runCommand(QString command);
    QCoro::Task<> changeFolder(QString command);
    QCoro::Task<> runOneShot(QString command);

    QUuid m_id = QUuid::createUuid();
    bool m_showsScreen = false;
    QString m_text;
    quint64 m_textVersion = 0;
    mutable std::optional<QString> m_output; // made when asked for
    QUrl m_cwd;
    QString m_displayName;
    TerminalRecall m_recall;

    std::shared_ptr<TerminalScreen> m_screen;
    std::unique_ptr<PTYProcess> m_pty;
    quint64 m_generation = 0; // of the shell: a late notice of an older one is ignored
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    // After a line goes to the shell: its folder is read until it changes or the watch ends.
    QTimer m_folderWatch;
    QElapsedTimer m_folderWatchSince;

    int m_commandTimeoutMs = defaultCommandTimeoutMs;
    CancellationSource m_oneShots; // fired when the session goes: its one-shot commands end
};

} // namespace Pelk
