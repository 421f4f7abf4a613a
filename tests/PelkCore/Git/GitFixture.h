#pragma once

#include "Git/GitError.h"
#include "Platform/BlockingWait.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace PelkTest {

// Gives commits made by the tests and by the service a fixed identity and date.
void setGitIdentity();

// A real repository in a folder, driven by the real git.
class GitRepo
{
public:
    // Makes the folder and runs "git init" there (branch main), or "git init --bare".
    explicit GitRepo(const QString &path, bool bare = false);
    // A repository on main with one commit of the file `a`.
    static GitRepo withFirstCommit(const QString &path);
    // The repository already at path (a copy of another), without running git.
    static GitRepo existing(const QString &path);

    const QString &path() const { return m_path; }
    QUrl url(const QString &relative = {}) const;
    QString filePath(const QString &relative) const;

    // Runs git here; a failure fails the test with git's output unless allowed.
    QByteArray git(const QStringList &arguments, const QMap<QString, QString> &environment = {},
                   bool allowFailure = false) const;
    void write(const QString &relative, const QByteArray &contents) const;
    // Stages everything and commits; returns the new commit's hash.
    QString commitAll(const QString &message, const QString &author = QStringLiteral("Pelk Tester"),
                      const QString &date = QStringLiteral("2024-03-01T10:00:00+01:00")) const;
    QString head() const;
    // Leaves a merge stopped on conflicts: `bothModified` changed differently on main and on
    // a side branch (UU), `bothAdded` added differently on each (AA).
    void makeConflict(const QStringList &bothModified, const QStringList &bothAdded = {}) const;

private:
    struct Existing
    {
    };
    GitRepo(const QString &path, Existing) : m_path(path) {}

    QString m_path;
};

// A stand-in git placed first on PATH (or named directly) that writes each call's argument
// vector, working folder and GIT_OPTIONAL_LOCKS to a log folder. As a wrapper it then runs the
// real git; alone it answers the few questions the service asks and exits 0.
class FakeGit
{
public:
    enum class Mode { Alone, Wrapper };
    struct Call
    {
        QString cwd;
        QString optionalLocks;
        QStringList arguments;
    };

    explicit FakeGit(Mode mode = Mode::Alone);
    ~FakeGit(); // puts PATH back when it was changed

    QString program() const;   // absolute path of the fake
    void putFirstOnPath();
    QList<Call> calls() const; // in the order they were made
    int countCalls(const QStringList &arguments) const; // calls whose arguments end with these
    void clear();

    // A one-off script next to the fake, for runner tests.
    QString makeScript(const QString &name, const QByteArray &body) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    bool m_pathChanged = false;
};

QString realGit();

// The GitError a call fails with, or nothing when it succeeds.
template<typename T>
std::optional<Pelk::GitError> failureOf(QFuture<T> future)
{
    try {
        Pelk::blockingWait(std::move(future));
    } catch (const Pelk::GitError &error) {
        return error;
    }
    return std::nullopt;
}

// A file whose name is raw bytes that need not be valid UTF-8, as Linux allows; removed again
// on destruction (Qt itself cannot name it to delete it).
class RawNamedFile
{
public:
    RawNamedFile(const QString &folder, const QByteArray &name);
    ~RawNamedFile();
    bool exists() const;
    // The path as the file listing shows it: the name decoded with U+FFFD for bad bytes.
    QString shownPath() const;
    // The path in the file-name codec's form, which keeps the bytes (a row's URL holds it).
    QString path() const;

private:
    QByteArray m_path;
    QString m_shownPath;
};

} // namespace PelkTest
