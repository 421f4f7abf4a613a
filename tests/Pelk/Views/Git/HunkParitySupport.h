#pragma once

// What the hunk parity tests share: repositories in a chosen state, made once per kind and
// copied for each row; git's own interactive commands run on a twin; and the comparison of
// both, byte for byte.
#include "../../../PelkCore/Git/GitFixture.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace PelkTest {

// Three places far apart: a line replaced by two (line 3), two lines removed (15, 16), the last
// line changed; and the file before them.
QByteArray threeChanges(const QByteArray &eol = "\n");
QByteArray threeChangesBase(const QByteArray &eol = "\n");

// A file with a change every few lines that git's whitespace rules judge: lines added with a
// trailing blank, with a space before a tab and indented by spaces, and (for the reverse
// actions) old lines that carried a trailing blank.
QByteArray whitespaceBase();
QByteArray whitespaceWork();

// What a repository holds: the staged and unstaged diffs, the index entries and every file of
// the work tree.
struct Snapshot
{
    QByteArray staged;
    QByteArray unstaged;
    QByteArray index;
    QByteArray files;
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};
Snapshot snapshotOf(const GitRepo &repo);
// Fails the test at the first part that differs.
void compareSnapshots(const Snapshot &got, const Snapshot &wanted);

// The stash list and the last commit: what a stash or a commit made.
QByteArray historyOf(const GitRepo &repo);

// Writes the file and commits everything.
void commitFile(const GitRepo &repo, const QByteArray &name, const QByteArray &contents);

enum class Action { stage, unstage, discard };

// One row: a repository made in two steps, the commits (`base`, the same for every row of a
// `kind`, so made once and copied) and the row's own change to act on.
struct Case
{
    QString kind;
    std::function<void(const GitRepo &)> base;
    std::function<void(const GitRepo &)> change;
    QByteArray file;
    Action action = Action::stage;
    int hunk = 0;
    // git's own command when it is not the interactive one (a whole entry's).
    QStringList gitCommand = {};
    // How the sheet's banner begins when git refuses or changes nothing; then neither side
    // changes. Empty: the action changes something, and the banner says what.
    QString refusal = {};
    // Lines of the hunk picked (each as the diff prints it, marker included): the sheet acts
    // on those alone, and git's own command edits the hunk as its guide says (a change not
    // picked is made context or deleted). Empty: the whole hunk.
    QByteArrayList lines = {};
    // How the banner begins where the sheet refuses what git's own command does (it could not
    // do it exactly): the sheet changes nothing, and git's own is not run.
    QString refusedHere = {};
};

// `name` committed as `base`, then `work` in the work tree (staged too when `stageFirst`).
Case changed(const QByteArray &name, const QByteArray &base, const QByteArray &work, Action action, int hunk, bool stageFirst = false);
// The same, acting on these lines of the hunk alone.
Case changedLines(const QByteArray &name, const QByteArray &base, const QByteArray &work, Action action, int hunk,
                  const QByteArrayList &lines, bool stageFirst = false);
// "t.txt" committed as one kind of entry and the other in the work tree (staged too when
// unstaging).
Case typeChange(bool toLink, Action action, int hunk, const QStringList &gitCommand, bool emptyFile = false);
// A submodule "sub" checked out one commit past the one recorded (staged too when unstaging);
// `dirty` leaves a change inside it that moving it would lose.
Case submodule(Action action, const QStringList &gitCommand = {}, bool dirty = false, const QString &refusal = {});

// The repositories of each kind, made once (git init and the commits) and copied per row.
class RepoTemplates
{
public:
    // A copy at `path` of the repository that `base` makes for `kind`; settings of the user's
    // configuration that were in force when it was made are part of its kind.
    GitRepo copy(const QString &kind, const std::function<void(const GitRepo &)> &base, const QString &path);

private:
    QTemporaryDir m_dir;
    QHash<QString, QString> m_made; // kind -> the template's folder
};

// The row acted on with the diff sheet in a copy and with git's own command in another, under
// these settings of the user's and the repository's configuration; both must end the same.
void expectSameAsGitsOwn(RepoTemplates &templates, const Case &row, const QStringList &settings, const QStringList &repoSettings);

// The same for the current row of a table with the columns "row", "settings" and "repoSettings".
void expectRowSameAsGitsOwn(RepoTemplates &templates);

// The columns of a parity table: "row", then the user's ("settings") and the repository's
// ("repoSettings") configuration as key=value pairs; and one row of such a table.
void addParityColumns();
void addParityRow(const QByteArray &name, const Case &row, const QStringList &settings = {}, const QStringList &repoSettings = {});

// The rows of git's whitespace rules (apply.whitespace, core.whitespace), as the columns
// "row", "settings" and "repoSettings": the rules set in the user's configuration, or in the
// repository's when `inRepository`.
void addWhitespaceRows(bool inRepository);

} // namespace PelkTest

Q_DECLARE_METATYPE(PelkTest::Case)
