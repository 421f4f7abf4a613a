#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace Pelk {

// The window's own user defaults and the folders a pane falls back to. Reads only the user
// defaults and the file system.
namespace WindowDefaults {

QString paneCountKey();        // "paneCount": integer 1 to 4
QString inspectorVisibleKey(); // "inspectorVisible": Boolean
QString lastPanePathsKey();    // "lastPanePaths": one piece per pane, joined with ","
QString pinnedPaneIDsKey();    // "pinnedPaneIDs": upper-case UUIDs of pinned panes, joined with ","
QString paneIDsKey();          // "paneIDs": upper-case UUIDs of the panes in order, joined with ","
QString splitFractionKey();    // "dualPaneSplitFraction": the left pane's share of two panes

// The stored share of the left of two panes, 0.5 when absent or not a number; it is kept
// within 0.15 to 0.85 by whoever writes it (the divider drag).
double splitFraction();
void setSplitFraction(double fraction);

// "lastPanePaths": each piece has "%" written as "%25" and "," as "%2C", so a folder whose
// path holds either never shifts the panes after it; a plain path reads back as written.
QString encodePanePaths(const QStringList &pieces);
QStringList decodePanePaths(const QString &stored); // empty pieces are dropped
// The piece for a pane whose active tab is at url: the folder's path for a local tab; for a
// remote or error tab its URL text, which is no absolute path and so never names a folder.
QString panePiece(const QUrl &url);

QString joinIDs(const QList<QUuid> &ids);
QList<QUuid> parseIDs(const QString &stored); // pieces that are no UUID are left out

// The first existing folder of Documents, Desktop and Projects in the home folder, else home.
QUrl firstLaunchDefaultURL();
// The stored folder of the pane at index when it is an existing folder.
std::optional<QUrl> restoredPaneURL(int index);
// The first existing candidate folder for the pane at index that none of avoiding shows, else
// the home folder: Downloads, Desktop, Documents, home (index 0 and 1); Projects, Code, src,
// Desktop, Documents, Downloads, home (index 2 and more).
QUrl defaultURL(int paneIndex, const QList<QUrl> &avoiding);
QSet<QUuid> restoredPinnedPaneIDs();
QList<QUuid> restoredPaneIDs(); // by position; null where a piece is no UUID

} // namespace WindowDefaults

} // namespace Pelk
