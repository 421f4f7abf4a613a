#pragma once

#include "CancellationToken.h"
#include "PelkError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// One item moved to a Trash: where it was, where it is now and its .trashinfo record.
struct TrashedItem
{
    QString originalPath;              // absolute, exactly as recorded in the .trashinfo
    QString trashedPath;               // <trash>/files/<name>
    QString infoPath;                  // <trash>/info/<name>.trashinfo
    QDateTime deletionDate;            // local time, to the second
    std::optional<qint64> size;        // of a file or link; absent for a folder
};

// An item that is in a trash now, as its .trashinfo record tells it.
struct TrashEntry
{
    QString infoPath;           // <trash>/info/<name>.trashinfo
    QString name;               // the item is <trash>/files/<name>
    QDateTime deletionDate;     // local time, to the second; invalid when the record has none
    std::optional<qint64> size; // of a file or link as it lies in the trash; absent for a folder
};

class TrashError : public PelkError
{
public:
    enum class Kind {
        NoTrash,       // the item's volume has no usable Trash of ours
        NotTrashInfo,  // a put-back was given something that is no record of a real Trash
    };
    TrashError(Kind kind, QString path);
    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    QString message() const override;

private:
    Kind m_kind;
    QString m_path;
};

// The freedesktop.org Trash: the home trash ($XDG_DATA_HOME/Trash) for items on its volume,
// otherwise the volume's own $topdir/.Trash/$uid (when an administrator made a sticky .Trash)
// or $topdir/.Trash-$uid. Items are renamed into the trash, never copied, so an item is either
// in its place or in the trash. A trash folder counts only when it is a real folder owned by
// the user, not a link. Every call blocks: run them on a worker.
namespace Trash {

QString homeTrashPath();

// Moves the item at path (not following a final link) into its volume's trash and writes its
// .trashinfo with the exact original path. Throws FileSystemError or TrashError.
TrashedItem moveToTrash(const QString &path);

// The real trash folders that exist now: the home trash, then each mounted volume's own.
QStringList trashFolders();

// The number of items in the given trash folders (all of them by default).
int itemCount();
int itemCount(const QStringList &trashFolders);

// Deletes everything inside the files and info folders of the given trash folders,
// depth-first, never following a link and never leaving a trash folder. A folder that is not
// one of trashFolders() is left alone. Goes on past failures and then throws the first
// FileSystemError.
void empty(const QStringList &trashFolders, const CancellationToken &token = {});
// The same for every real trash folder.
void emptyAll(const CancellationToken &token = {});

// Puts the item of a .trashinfo record back at its exact original path, never replacing
// anything there, and removes the record. Returns the original path.
QString restore(const QString &infoPath);

// The .trashinfo record, in the given trash folders, of the item trashed last from exactly
// originalPath (the recorded path compared whole, never as a prefix) whose item is still in
// the trash; empty when there is none. A trash whose info folder exists but cannot be listed
// throws FileSystemError.
QString newestRecordOf(const QStringList &trashFolders, const QString &originalPath);
// Every item in the given trash folders trashed from exactly originalPath, in no particular
// order. Throws as newestRecordOf does.
QList<TrashEntry> entriesOf(const QStringList &trashFolders, const QString &originalPath);


} // namespace Trash

} // namespace Pelk
