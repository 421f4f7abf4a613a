#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace PelkTest {

// A child program of a test (a server, a helper run of the test executable, a tool), started by
// posix_spawnp rather than QProcess: Qt's child shares the test's memory until it execs, and the
// thread sanitizer's after-fork step, run in such a child, ends the test process (see
// docs/testing.md). The destructor ends the child (SIGTERM, then SIGKILL) and reaps it.
class SpawnedProcess
{
public:
    // Where one of the child's standard streams goes.
    enum class Stream {
        null,    // /dev/null
        inherit, // this process's own (what the child says lands in the test's log)
        pipe,    // to the test: input written from Options::input, output kept in output()/errors()
        file,    // the named file, made afresh (input: read from it)
        append,  // the named file, added to
        output,  // standard error only: wherever standard output goes
    };

    struct Options
    {
        QString workingDirectory;
        QProcessEnvironment environment{QProcessEnvironment::InheritFromParent}; // to change it, start from systemEnvironment()
        Stream input = Stream::null;
        QString inputFile;
        QByteArray inputData; // written to a piped input, which is closed after it
        bool keepInputOpen = false; // the piped input stays open until closeInput()
        Stream output = Stream::pipe;
        QString outputFile;
        Stream errors = Stream::inherit;
        QString errorFile;
        // Sent to the child when the thread that started it ends (the test crashed): servers
        // must not outlive their test. Set by setpriv(1), as nothing may run in a spawned child.
        int parentDeathSignal = 0;
    };

    SpawnedProcess() = default;
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess &) = delete;
    SpawnedProcess &operator=(const SpawnedProcess &) = delete;

    // False when the program could not be started (errorString() says why). A child that is
    // still here from an earlier start is ended first.
    bool start(const QString &program, const QStringList &arguments, const Options &options);
    bool start(const QString &program, const QStringList &arguments);
    QString errorString() const { return m_error; }

    pid_t pid() const { return m_pid; }
    // Started and not yet ended (an ended child is not reaped by asking).
    bool isRunning() const;
    // Waits up to timeoutMs (-1: without end) for the child to end, meanwhile feeding its input
    // and keeping its piped output. True once it has ended.
    bool waitForExit(int timeoutMs);
    // The same, with this thread's event loop running meanwhile (for peers the test serves).
    bool waitForExitServingEvents(int timeoutMs);
    // The next line of piped output, without its newline; empty when none came within
    // timeoutMs or the output ended first.
    QByteArray readLine(int timeoutMs);
    // The exit code; -1 while running, after a signal ended the child, or when it never started.
    int exitCode() const { return m_exitCode; }
    bool crashed() const { return m_signal != 0; }

    void terminate();
    void kill();
    // Ends the piped input once what is left of inputData is written (the child reads its end).
    void closeInput();

    // The piped output and errors read so far (all of it once the child has ended).
    const QByteArray &output() const { return m_output; }
    const QByteArray &errors() const { return m_errors; }

private:
    void end();
    bool reap(bool block);
    bool waitUntilExit(int timeoutMs, bool serveEvents);
    // Moves bytes over the pipes, waiting up to timeoutMs for the first (or for the child to end).
    void pump(int timeoutMs);
    void feedInput();
    void closePipes();

    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_input = -1;
    int m_outputPipe = -1;
    int m_errorPipe = -1;
    QByteArray m_pendingInput;
    bool m_keepInput = false;
    QByteArray m_output;
    QByteArray m_errors;
    QString m_error;
    int m_exitCode = -1;
    int m_signal = 0;
    bool m_ended = true;
};

// The live processes (zombies aside) whose command line holds `text`, this one aside: what a
// fixture's server and tools, named by the fixture's own folder, still run.
QList<pid_t> processesMentioning(const QByteArray &text);
// Ends them (SIGTERM, then SIGKILL at the limit) and waits up to timeoutMs for them to go:
// what a fixture's server leaves of itself (a session forked off it) ends with the fixture.
void endProcessesMentioning(const QByteArray &text, int timeoutMs = 10000);

} // namespace PelkTest
