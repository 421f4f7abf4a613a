#pragma once

#include "Platform/PelkError.h"

#include <QString>
#include <QUrl>

namespace Pelk {

// The failure of a git operation. message() is the sentence callers show unchanged.
class GitError : public PelkError
{
public:
    enum class Kind { commandFailed, gitNotInstalled, notARepository, parseFailure, stashListChanged, objectNotInClone,
                      whitespaceRefused, indexChanged, filteredFile, timedOut };

    // command: git's arguments joined with single blanks, without the leading "git";
    // exitCode: git's exit status, or -1 when the invocation ran out of time;
    // stderr: git's error output (its standard output when that was empty), or the time-out text.
    static GitError commandFailed(const QString &command, qint32 exitCode, const QString &stderrText);
    // git ran past its time limit (`limitMs`) and was ended. The command is kept as for
    // commandFailed (exit status -1); the sentence names git's command word and, told with
    // aboutPath, the file the call was about, never the whole command line.
    static GitError timedOut(const QString &command, qint64 limitMs);
    static GitError gitNotInstalled();
    static GitError notARepository(const QUrl &folder);
    static GitError parseFailure(const QString &text);
    // A stash action found stash@{N} no longer the stash that was listed (another stash was
    // pushed or dropped since): it did nothing.
    static GitError stashListChanged();
    // A read needed an object that this clone does not hold (a partial clone leaves them on
    // its promisor remote) and was kept from fetching it. objectId: the object git named, or
    // empty. The command, status and error output are kept as for commandFailed.
    static GitError objectNotInClone(const QString &command, qint32 exitCode, const QString &stderrText, const QString &objectId);
    // git refused a patch for the whitespace errors it adds, as the apply.whitespace setting
    // (`mode`, "error" or "error-all") tells it to: nothing was changed.
    static GitError whitespaceRefused(const QString &command, qint32 exitCode, const QString &stderrText);
    // A commit found the index holding a change of `path` (under the work tree's top, as
    // shown) that the list it was asked for from does not show: nothing was committed.
    static GitError indexChanged(const QString &path);
    // A hunk or some lines of `path` (under the work tree's top, as shown) were not staged or
    // discarded: git reads the file through the filter `driver` (the repository's program),
    // and the diff shown, read without running it, compares the file as it lies. Nothing was
    // changed.
    static GitError filteredFile(const QString &path, const QString &driver);
    // The same failure, naming the file it was about (its path under the work tree's top,
    // as shown): a missing object, a time-out.
    GitError aboutPath(const QString &path) const;

    Kind kind() const { return m_kind; }
    const QString &command() const { return m_command; }
    qint32 exitCode() const { return m_exitCode; }
    const QString &stderrText() const { return m_stderr; }
    const QUrl &folder() const { return m_folder; }
    const QString &text() const { return m_text; }
    const QString &path() const { return m_path; }
    qint64 limitMs() const { return m_limitMs; } // timedOut

    QString message() const override;

    friend bool operator==(const GitError &a, const GitError &b)
    {
        return a.m_kind == b.m_kind && a.m_command == b.m_command && a.m_exitCode == b.m_exitCode
            && a.m_stderr == b.m_stderr && a.m_folder == b.m_folder && a.m_text == b.m_text && a.m_path == b.m_path
            && a.m_limitMs == b.m_limitMs;
    }

private:
    explicit GitError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_command;
    qint32 m_exitCode = 0;
    QString m_stderr;
    QUrl m_folder;
    QString m_text;
    QString m_path;
    qint64 m_limitMs = 0;
};

} // namespace Pelk
