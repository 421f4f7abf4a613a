#pragma once

#include "TransferJob.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Pelk {

// What dropped (or otherwise handed over) items become: local transfer jobs into one folder.
// Every test runs on standardised paths and again with links resolved, so "/a/b/" dropped on
// "/a/b", or an item reached through a link to its own folder, is never queued into itself.
// These functions read the file system (volumes, links): call them off the main thread.
namespace DropRule {

// Whether a location holds local files: its driver offers local paths. A local file URL whose
// scheme no driver serves yet counts as local too; anything else (a remote tab, an error tab,
// a web address) does not.
bool isLocalLocation(const QUrl &url);

// The clean absolute path of a local location; nothing for any other URL.
std::optional<QString> localPath(const QUrl &url);

// The dropped items that may go into destinationFolder, as clean paths, each once, in the
// order first dropped: local items only, none that is the folder itself or one of its
// ancestors, none that already lies directly in it (all three also with links resolved).
QStringList eligibleSources(const QList<QUrl> &dropped, const QString &destinationFolder);

// The jobs of a drop of `dropped` onto `destinationFolder`, in the dropped order; none when the
// folder is no local location. Each item is moved when it lies on the folder's volume or
// Ctrl (the command key) is held, and copied whenever Alt (the option key) is held or the item
// comes from another volume.
QList<TransferJob> dropJobs(const QList<QUrl> &dropped, const QUrl &destinationFolder, bool holdingOption,
                            bool holdingCommand);

// The same choice of items with one kind for all (copy or move to the other pane).
QList<TransferJob> jobsOfKind(const QList<QUrl> &items, const QUrl &destinationFolder, TransferKind kind);

// The kind of one dropped item by the rule above.
TransferKind kindFor(bool sameVolume, bool holdingOption, bool holdingCommand);

} // namespace DropRule

} // namespace Pelk
