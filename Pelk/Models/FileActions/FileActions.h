#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace Pelk {

class ArchiveService;

// The file context menu's actions that change files directly, without the transfer queue
// (Duplicate and Move to Trash are the window state's own, shared with its commands). The
// disk work runs on the I/O pool; failed items are passed over and the rest still done,
// unless a text is given back to show.
namespace FileActions {

// "Delete “name” immediately?" for one item, "Delete 4 items immediately?" for more.
QString deleteImmediatelyMessage(const QList<QUrl> &urls);
QString deleteImmediatelyInformative(); // "This will bypass the Trash. The action cannot be undone."
// Removes each item (a folder with its contents, never following a link inside it).
QFuture<void> deleteImmediately(QList<QUrl> urls);

// Extracts every member of the archive into its own folder, never replacing anything there
// and never writing through a link; a name already taken stops it before anything moves in.
// Gives the toast text of a failure ("Extract failed: ..."), nothing on success.
QCoro::Task<std::optional<QString>> extractHere(QUrl archive, ArchiveService &service);
QString extractFailureText(const std::exception &error);

// "<base> alias[.<ext>]" beside the item: no free name is searched.
QUrl aliasLocation(const QUrl &url);
// Makes a symbolic link to the item at its alias location (never over an existing item).
// Gives the alert's informative text on failure.
QFuture<std::optional<QString>> makeAlias(QUrl url);
inline QString aliasFailureTitle() { return QStringLiteral("Could not create alias"); }

// The user's Downloads folder (the desktop's user folder of that name); empty when none.
QString downloadsFolder();
// Copies each item into the folder under its own name; an item whose name is taken there is
// passed over (no free name is searched).
QFuture<void> copyInto(QList<QUrl> urls, QString folder);

} // namespace FileActions

} // namespace Pelk
