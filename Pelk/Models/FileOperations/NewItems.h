#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <optional>

namespace Pelk {

// The file work of the small sheets that make one new item (an empty file, a folder holding
// other items, a link). Every call blocks on the disk: run it on the I/O pool. Nothing here
// ever replaces an existing item: creations are exclusive and moves are no-replace moves.
namespace NewItems {

// The sentence to show for a failure thrown by file work: a PelkError's message, else what().
QString describe(std::exception_ptr error);

// The item named name inside folder.
QUrl child(const QUrl &folder, const QString &name);
// Whether anything (also a link that points nowhere) stands at url's path.
bool exists(const QUrl &url);

struct FileOutcome
{
    std::optional<QUrl> created; // set on success
    QString error;               // the sentence to show otherwise
};

// An empty file named typed (trimmed) in parent; the name passes the shared file-name
// validator first. The file is created exclusively, so one that appears between the check
// and the creation is never truncated.
FileOutcome createEmptyFile(const QUrl &parent, const QString &typed);

struct FolderOutcome
{
    bool folderCreated = false;
    QUrl folder;                // the folder made, once it is
    QString error;              // refusal, failure, or "Moved X of Y items."
    QStringList partialFailures; // "name: sentence" per item that could not be moved
    bool succeeded() const { return folderCreated && error.isEmpty(); }
};

// The folder typed (trimmed) in parent, then each of items moved into it in order, each by a
// no-replace move: an item whose name is already inside fails on its own and the rest go on.
FolderOutcome createFolderAndMove(const QUrl &parent, const QString &typed, const QList<QUrl> &items);

enum class LinkKind { symbolic, hard };

struct LinkOutcome
{
    bool created = false;
    QString error;          // empty on success
    bool attempted = false; // the link call was made (not refused before it)
};

// A link named typed (trimmed) in destination pointing at source: a symbolic link holds the
// source's absolute path. Refuses an empty name and a name already taken.
LinkOutcome createLink(const QUrl &source, const QUrl &destination, const QString &typed, LinkKind kind);

} // namespace NewItems

} // namespace Pelk
