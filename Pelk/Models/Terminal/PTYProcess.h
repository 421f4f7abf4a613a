#pragma once

#include "Platform/PelkError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace Pelk {

// The pseudo-terminal could not be made, or the shell could not be forked.
class PTYError : public PelkError
{
public:
    explicit PTYError(int systemError) : m_systemError(systemError) {}
    static QString domain() { return QStringLiteral("Pelk.PTY"); }
    static int code() { return -1; }
    int systemError() const { return m_systemError; }
    // "forkpty() failed: " and the system's text for the error.
    QString message() const override;

private:
    int m_systemError;
};

// One interactive login shell on a pseudo-terminal of its own. The shell leads a new session
// with the terminal as its controlling terminal, has only descriptors 0 to 2, default signal
// dispositions and an empty signal mask, and is killed when the thread that started it ends
// (start it from the main thread, so that it dies with the application).
//
// A thread of its own ("pelk.pty.<pid>") reads the master as output arrives and writes to it
// as it can take input: writes queue in order and go out whole, however slowly the shell
// reads, and never block the caller. The output callback gets each chunk as the terminal gave
// it (the screen grid tells a program's bare LF from the CR LF the terminal makes of a line's
// end). When the output ends (the shell and whatever held the terminal closed it, or the shell
// exited) the shell is reaped and the exit callback gets its real status once (128 + the
// signal for a shell killed by one).
//
// terminate() (also done on destruction) ends everything without the exit callback: it closes
// the master, which hangs up the shell, sends SIGTERM, SIGKILL a second later, and reaps, all
// off the calling thread. Once it has returned no callback runs or starts.
class PTYProcess
{
public:
    using OutputCallback = std::function<void(QByteArray chunk)>;
    using ExitCallback = std::function<void(int exitCode)>;

    // Starts `shell` as "-l" (its file name as argument 0) in `cwd` (kept as inherited when it
    // cannot be entered) with the application's environment, TERM kept or "xterm-256color",
    // and `environment` on top. A shell that cannot be run exits with 127. Throws PTYError.
    static std::unique_ptr<PTYProcess> start(const QString &shell, const QUrl &cwd,
                                             const QMap<QString, QString> &environment, quint16 rows = 24,
                                             quint16 cols = 80);
    ~PTYProcess();
    PTYProcess(const PTYProcess &) = delete;
    PTYProcess &operator=(const PTYProcess &) = delete;

    qint64 pid() const;
    // False once the shell has ended or terminate() was called.
    bool isRunning() const;
    // The terminal's foreground process group (the shell's own pid while it waits for a
    // command), or -1 once the terminal is closed.
    qint64 foregroundGroup() const;

    // Set before startReading(). Both run on the reader thread.
    void setOnOutput(OutputCallback callback);
    void setOnExit(ExitCallback callback);
    void startReading();

    // Queue bytes for the shell; nothing after the end.
    void write(QByteArray bytes);
    void setWindowSize(quint16 rows, quint16 cols);
    void terminate();

    struct Shared;

private:
    explicit PTYProcess(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
};

} // namespace Pelk
