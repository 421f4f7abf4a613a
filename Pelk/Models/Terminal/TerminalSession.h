#pragma once

#include "ShellHistory.h"

#include "Platform/CancellationToken.h"
#include "Platform/SerialQueue.h"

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
// A command is a whole line: the built-in `cd` changes the session's folder alone; with a live
// shell the line is written to it; without one (it could not start, has exited or was
// stopped) it runs once in a fresh login shell with standard input /dev/null, a time limit
// and an output cap, and its output is appended. Typed text never carries control characters
// or a second line into the shell: a text of several lines runs as one command per line.
//
// The shell's output is read off the main thread into the grid; `output` follows it at most
// once per frame (its last 204,800 grapheme clusters). Main thread only.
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

    // What the session view shows; the next frame of shell output replaces it (so the
    // panel's clear lasts until the shell writes again).
    const QString &output() const { return m_output; }
    void setOutput(const QString &text);
    // The tab's folder: the home folder at first.
    const QUrl &cwd() const { return m_cwd; }
    // The name the user gave the tab; empty when it has none (the tab then shows its folder).
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &name);
    // Commands for recall, oldest first, at most 500.
    const QStringList &commandHistory() const { return m_commandHistory; }
    bool hasShell() const;
    // The live shell's process id, or 0.
    qint64 shellPid() const;

    // Starts (or restarts) the shell in folder: the output, the grid and the recall list
    // start over. A shell that cannot start leaves the session without one.
    void start(const QUrl &folder);
    // Ends the live shell, if any; later commands run one-shot.
    void stop();
    // Handles a typed or pasted text: each of its lines, in order (see above).
    QCoro::Task<> run(QString text);
    // One control character (3 for Ctrl+C, 4, 12, ...) to the live shell; nothing without one.
    void sendControlByte(quint8 value);
    // The visible size in character cells, for the shell and the grid (each at least 1).
    void setSize(quint16 rows, quint16 cols);
    int rows() const;
    int cols() const;

    // The entry stepsBack places back from the newest among the commands beginning with prefix.
    std::optional<QString> historyEntry(int stepsBack, const QString &prefix) const;
    // The best history command containing query: ranked over the file's newest 5,000 lines,
    // else the newest matching command of this session.
    std::optional<QString> reverseSearch(const QString &query);

    // The one-shot path's time limit (30 s).
    void setCommandTimeout(int milliseconds) { m_commandTimeoutMs = milliseconds; }
    // The history file (ShellHistory::defaultPath() unless set).
    void setHistoryPath(const QString &path);

    // The shell a session runs: $SHELL, else the password database's, else /bin/bash, else
    // /bin/sh.
    static QString userShell();

Q_SIGNALS:
    void outputChanged();
    void cwdChanged();
    void displayNameChanged();
    void commandHistoryChanged();
    void hasShellChanged();

private:
    void setCwd(const QUrl &url);
    void appendOutput(const QString &text);
    void frameDue();
    void publishFrame();
    void shellEnded(quint64 generation, int exitCode);

    QCoro::Task<> runCommand(QString command);
    QCoro::Task<> changeFolder(QString command);
    QCoro::Task<> runOneShot(QString command);
    void recordCommand(const QString &command);

    QString historyPath() const;
    QCoro::Task<> loadHistory(quint64 generation);
    void refreshSearchRecords();
    QCoro::Task<> readSearchRecords(QString path, HistoryFileStamp known);
    void adoptSearchRecords(const ShellHistory::Tail &tail);

    QUuid m_id = QUuid::createUuid();
    QString m_output;
    QUrl m_cwd;
    QString m_displayName;
    QStringList m_commandHistory;

    std::shared_ptr<TerminalScreen> m_screen;
    std::unique_ptr<PTYProcess> m_pty;
    quint64 m_generation = 0; // of the shell: a late notice of an older one is ignored
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;

    int m_commandTimeoutMs = defaultCommandTimeoutMs;
    CancellationSource m_oneShots; // fired when the session goes: its one-shot commands end

    QString m_historyPath;
    SerialQueue m_historyQueue;
    // Records made since the file was last asked for: the answer of that read lacks them.
    std::vector<HistoryRecord> m_recordedSinceRead;
    quint64 m_historyGeneration = 0;
    bool m_historyLoading = false;
    std::shared_ptr<const std::vector<HistoryRecord>> m_searchRecords;
    HistoryFileStamp m_searchStamp;
    bool m_searchRefreshing = false;
};

} // namespace Pelk
