#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace Pelk {

// One git invocation as an operation asks for it. `arguments` are the operation's own and
// make the command text of errors; the runner adds the protective options around them.
struct GitCall
{
    QStringList arguments;
    QUrl folder;
    // Index into arguments before which "--end-of-options" goes, so that a name typed by the
    // user is never read as an option. -1: none.
    int endOfOptionsAt = -1;
    // Paths are taken literally: "*.txt" names the file "*.txt" and nothing else.
    bool literalPathspecs = false;
    // Started by the application, not the user (polling, discovery): no program that the
    // repository names runs (its fsmonitor, its clean and smudge filters, a signature
    // checker), and git takes no optional lock on the index. A status call of this kind also
    // passes --ignore-submodules=dirty itself, so that git never enters a submodule, which is
    // a repository of its own with its own programs.
    bool unattended = false;
    // For an unattended call: the settings that keep the repository's filters from running,
    // when the caller already found them for this folder (GitRunner::guardFor); else the
    // runner finds them first.
    std::optional<QMap<QString, QString>> guard;
    std::optional<QByteArray> standardInput;
    // The most output kept; git printing more is ended and the call fails (commandFailed).
    qint64 outputLimit = defaultOutputLimit;

    static constexpr qint64 defaultOutputLimit = 16 << 20;
    // Listings that grow with the repository: status, diffs, logs, blame.
    static constexpr qint64 largeOutputLimit = qint64(1) << 30;
};

// Runs the system git for GitService: one child per call, by argument vector, with both
// streams captured and a time limit past which the child is ended (SIGTERM, then SIGKILL a
// second later) and reaped. Blocks the calling worker thread.
class GitRunner
{
public:
    GitRunner(QString executable, std::optional<QMap<QString, QString>> environment,
              std::chrono::milliseconds timeLimit);

    const QString &executable() const { return m_executable; }
    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }

    // Standard output on exit status 0. Throws GitError: commandFailed for any other status
    // or the time limit, gitNotInstalled when git cannot be started, notARepository when the
    // folder is not an existing local folder.
    QByteArray run(const GitCall &call) const;

    // The child's argument vector, for the call (what follows the program).
    QStringList argumentVector(const GitCall &call) const;

    // The environment entries that keep every filter driver configured for the repository at
    // folder from running (its clean, smudge and process commands emptied, none required).
    // Throws GitError when the configuration can't be read: then nothing may run unattended.
    QMap<QString, QString> guardFor(const QUrl &folder) const;

private:
    QString m_executable;
    std::optional<QMap<QString, QString>> m_environment;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace Pelk
