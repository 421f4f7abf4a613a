#pragma once

#include "Git/GitRunner.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Pelk {

// The small process runner of the repository views, for the few git commands they run outside
// the git service (a commit's files and per-file diffs, deleting a branch). It sits on
// ProcessRunner: argument vector, no shell, standard input /dev/null, both streams drained while
// the child runs, SIGTERM at the deadline and SIGKILL a second later, the child always reaped.
// Every call ends in exactly one of three outcomes.
namespace SubprocessUtil {

// A child that was started and has ended, whatever its status.
struct Value
{
    // The exit status; for a child that a signal ended (not the time limit), the signal's
    // number; -1 when it was ended for printing more than the output limit.
    qint32 exitCode = 0;
    // The bytes as the child wrote them (file names in git's output are bytes).
    QByteArray standardOutputBytes;
    QByteArray standardErrorBytes;

    // The same decoded as UTF-8; a byte that is not UTF-8 becomes U+FFFD, so one bad byte
    // never empties the text. The error text is the one shown: without escape sequences (a
    // user's color.ui=always) or other control characters.
    QString standardOutput() const;
    QString standardError() const;
};

// Why a child was not started, as plain data; `message` is the sentence to show.
struct SendableError
{
    QString message;
};

struct Result
{
    enum class Kind { success, spawnFailed, timedOut };

    Kind kind = Kind::timedOut;
    Value value;         // success
    SendableError error; // spawnFailed

    static Result success(Value value) { return {Kind::success, std::move(value), {}}; }
    static Result spawnFailed(QString message) { return {Kind::spawnFailed, {}, {std::move(message)}}; }
    static Result timedOut() { return {}; }
};

// What one call may keep of both streams together: past it the child is ended as at the time
// limit (see Value::exitCode).
constexpr qint64 defaultOutputLimit = qint64(16) << 20;
// The limit of the repository views' git runs, in seconds.
constexpr double gitTimeLimit = 30;

// Runs the file `executable` (a file URL of an absolute path) with the arguments in the folder
// `cwd`, its environment the application's with `environment` set over it. A `cwd` that is not
// a local folder is a spawn failure: the child never runs in the application's own folder.
// `timeout` counts in seconds from the start; the caller gets `timedOut` once the child is
// gone, which can be up to a second after the deadline (the grace before SIGKILL). Output of a
// timed-out child is dropped. Never throws; callable from any thread's task.
QCoro::Task<Result> run(QUrl executable, QStringList arguments, QUrl cwd, double timeout,
                        QMap<QString, QString> environment = {}, qint64 outputLimit = defaultOutputLimit);

// Runs git for the call as the git service would (its argument vector, so its protective
// options, and GIT_TERMINAL_PROMPT=0), through /usr/bin/env, in call.folder, with the call's
// output limit. The call's standard input is not used: the child reads /dev/null.
QCoro::Task<Result> runGit(GitCall call, double timeout = gitTimeLimit);

} // namespace SubprocessUtil

} // namespace Pelk
