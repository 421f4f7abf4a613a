#pragma once

#include "GitError.h"
#include "ReadGuards.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

struct ProcessRequest;

// One git invocation as an operation asks for it. `arguments` are the operation's own and
// make the command text of errors; the runner adds the protective options around them.
struct GitCall
{
    QStringList arguments;
    QUrl folder;
    // Settings for this call alone ("key=value"), given to git with -c before the command.
    QStringList configuration;
    // Index into arguments before which "--end-of-options" goes, so that a name typed by the
    // user is never read as an option. -1: none.
    int endOfOptionsAt = -1;
    // Paths are taken literally: "*.txt" names the file "*.txt" and nothing else.
    bool literalPathspecs = false;
    // A read, whoever asked for it (a status poll, discovery, or a view showing a diff, a log,
    // a blame, a commit): showing is not asking git to run the repository's programs. No
    // program that the repository names runs (its fsmonitor, its clean, smudge and process
    // filters, a signature checker) and git takes no optional lock on the index. A status
    // call of this kind also passes --ignore-submodules=dirty itself, so that git never enters
    // a submodule, which is a repository of its own with its own programs. Writes (stage,
    // commit, apply, checkout, stash, pull) are the user's commands and keep git's own rules.
    // Nor does a read reach a remote: in a partial clone, an object left on the promisor
    // remote is not fetched (the fetch would run the program the configuration names for the
    // transport, an upload-pack or an ssh command); the read fails with objectNotInClone.
    bool readOnly = false;
    // For a read: the settings that keep the repository's filters from running, when the
    // caller already found them for this folder (GitRunner::guardFor); else the runner finds
    // them first (kept per folder, see ReadGuards).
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
    // folder is not an existing local folder. `standardError`, when given, takes what git
    // printed there (its warnings) on success.
    QByteArray run(const GitCall &call, QByteArray *standardError = nullptr) const;

    // The child's argument vector, for the call (what follows the program).
    QStringList argumentVector(const GitCall &call) const;

    // The whole request for the call: program, arguments, folder, environment, limits. For a
    // read it holds the guard, which may take a git run to find: call it off the main thread.
    // Throws GitError as run() does when the folder is not a local folder or the guard can't
    // be found.
    ProcessRequest request(const GitCall &call) const;

    // The environment entries that keep every filter driver configured for the repository at
    // folder from running (its clean, smudge and process commands emptied, none required).
    // Throws GitError when the configuration can't be read: then nothing may be read.
    QMap<QString, QString> guardFor(const QUrl &folder) const;
    // The configuration files git reads for the folder and whether they name
    // core.excludesFile, from the same kept answer (ReadGuards::sourcesFor).
    ReadGuards::Sources configSources(const QUrl &folder) const;

    // How many times a guard was looked for with git (the rest came from what was kept).
    int guardProbes() const;

    // When a read failed for want of an object that only a fetch from a promisor remote would
    // bring: the object's id as git named it (empty when it named none). Nothing otherwise.
    static std::optional<QString> missingObject(const QString &errorText);

    // Variables of the application's environment that would change what git prints or runs
    // for any call: the shape of diffs (GIT_DIFF_OPTS) and an external diff program.
    static const QStringList &withheldEnvironment();

private:
    // Lists the folder's configuration: what ReadGuards finds its answers in.
    std::function<QByteArray()> configProbe(const QUrl &folder) const;

    QString m_executable;
    std::optional<QMap<QString, QString>> m_environment;
    std::chrono::milliseconds m_timeLimit;
    // Shared by the copies of the runner that calls take with them.
    std::shared_ptr<ReadGuards> m_guards;
};

} // namespace Pelk
