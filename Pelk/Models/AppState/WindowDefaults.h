#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSize>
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
// "lastPaneTabs": per pane, left to right, {"activeIndex": n, "tabPaths": [piece, ...]}, each
// piece as "lastPanePaths" has it (unescaped); written with "lastPanePaths", whose folders it
// must agree with to be read back.
QString paneTabsKey();
QString windowWidthKey();      // "windowWidth": the window's width while not maximised
QString windowHeightKey();     // "windowHeight": its height while not maximised
QString windowMaximizedKey();  // "windowMaximized": Boolean

// The stored share of the left of two panes, 0.5 when absent or not a number; it is kept
// within 0.15 to 0.85 by whoever writes it (the divider drag).
double splitFraction();
void setSplitFraction(double fraction);

// "lastPanePaths": each piece has "%" written as "%25" and "," as "%2C", so a folder whose
// path holds either never shifts the panes after it; a plain path reads back as written.
QString encodePanePaths(const QStringList &pieces);
QStringList decodePanePaths(const QString &stored); // empty pieces are dropped
// The piece for a pane whose active tab is at url: the folder's path for a local tab, as
// StoredPath writes it (a name that is not UTF-8 keeps its bytes); for a remote or error tab
// its URL text, which StoredPath reads as no absolute path and so never as a folder.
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
// The tabs of the pane at index as they were stored with its folder: the stored tabs whose
// folders still exist, in their order, with activeURL (the folder the pane opens, from
// "lastPanePaths" or its fallback) in the active tab's place. Nothing when no tabs are stored
// for the pane or they belong to another state of the window than "lastPanePaths" (written
// by an earlier version, say).
struct PaneTabs
{
    QList<QUrl> folders;
    int activeIndex = 0;
};
std::optional<PaneTabs> restoredPaneTabs(int index, const QUrl &activeURL);
// One pane's entry of "lastPaneTabs".
QJsonObject paneTabsEntry(const QStringList &pieces, int activeIndex);

// The stored size of the window when it is not maximised; nothing when none is stored.
std::optional<QSize> restoredWindowSize();
bool restoredWindowMaximized();

QSet<QUuid> restoredPinnedPaneIDs();
QList<QUuid> restoredPaneIDs(); // by position; null where a piece is no UUID

} // namespace WindowDefaults

} // namespace Pelk
