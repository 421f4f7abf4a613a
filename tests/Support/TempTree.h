#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace PelkTest {

// A temporary folder that makes real files for a test and removes them afterwards.
class TempTree
{
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString path(const QString &relative = {}) const;
    QUrl url(const QString &relative = {}) const;

    // Parent folders are made as needed. Returns the absolute path.
    QString makeFile(const QString &relative, const QByteArray &contents = {});
    QString makeDir(const QString &relative);
    QString makeLink(const QString &relative, const QString &target);
    // A file or folder by the bytes of its name (which need not be UTF-8), in a folder that
    // exists. Returns the absolute path in the file-name codec's form (FileNameCodec).
    QString makeRawFile(const QByteArray &relative, const QByteArray &contents = {});
    QString makeRawDir(const QByteArray &relative);
    void setModified(const QString &relative, const QDateTime &when);
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

// Runs fn in a forked child that, when the suite runs as root, has dropped root to nobody
// (65534); an ordinary user's run stays that user, whom a mode that refuses the owner refuses
// too. Returns the child's exit status, or -1 when it could not run. Tests that need a
// permission refusal use it. The child is a fork of a process with threads: fn may only make
// plain calls on this thread (no pools, no services, no event loop); anything more runs as a
// helper in a fresh process (runHelperUnprivileged).
int runAsUnprivileged(const std::function<int()> &fn);

// Starts this test executable afresh (as nobody, 65534, when the suite runs as root) to run
// the helper registered under name (PELK_TEST_HELPER) with arguments; gives its exit code, or
// -1 when it did not end.
int runHelperUnprivileged(const QString &name, const QStringList &arguments = {});

// The whole file, or nothing when it cannot be read.
QByteArray readFile(const QString &path);

// Whether the process has ended: no such process, or a zombie waiting for whoever inherited
// it to reap it.
bool isGone(qint64 pid);

// The descriptors open in this process's own table (the calling thread's).
int openDescriptorCount();

// Runs a tool by argument vector and returns its exit code; output lands in *output.
int runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
            const QString &workingDirectory = {});

struct ToolOptions
{
    QString workingDirectory;
    QProcessEnvironment environment{QProcessEnvironment::InheritFromParent}; // to change it, start from systemEnvironment()
    QByteArray input;            // the tool's standard input (else /dev/null)
    bool separateErrors = false; // errors in ToolRun::errors (else merged into the output)
    int timeoutMs = -1;          // past it the tool is killed and the run fails; -1: no limit
};

struct ToolRun
{
    int exitCode = -1; // -1: did not start, ended by a signal, or killed at the time limit
    QByteArray output;
    QByteArray errors;
};

// The same, with input, separate errors, an environment or a time limit.
ToolRun runTool(const QString &program, const QStringList &arguments, const ToolOptions &options);

// useradd, userdel, chpasswd: run again while another process holds the account files' lock
// (a fixture of another test run beside this one may be making its user), for up to
// timeoutMs. Errors are separate.
ToolRun runAccountTool(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                       int timeoutMs = 120000);

} // namespace PelkTest
