#pragma once

#include "DragPayloads.h"

#include <QUuid>

#include <optional>

namespace Pelk {

class AppState;
class PaneState;
class SSHConfigDiscovery;

// What the drops and tab commands of a pane do to the window's state; the views only decide
// where a drop landed. Main thread only.
namespace PaneOperations {

// Moves the dragged tab into target, or within it. From another pane of the window the tab
// arrives as a new tab at its location (history, listing, pin and session stay behind),
// appended, or placed at index when one is given; the source tab is closed by the ordinary
// close (a pinned tab stays, so it is copied), a source left without tabs gets one at the home
// folder, and target becomes the active pane. Within target, index is the position of the
// chip it was dropped on (the tab count for the bar's free end): the tab lands just before
// that chip; without an index nothing moves. A payload from outside this window opens a new
// tab at its location when that is a local folder or a location of this application
// ("file:", "pelk-..."), and nothing for any other address. A payload naming a pane of this
// window but no tab of it does nothing.
void moveTab(AppState &app, PaneState &target, const TabPayload &payload, std::optional<int> index);

// Whether a location a dragged tab came with may open here.
bool isOpenableForeignLocation(const QUrl &url);

// The pane named by the payload and target change places; false (nothing done) when the
// payload names target itself or no pane of the window. The active pane does not change.
bool swapPanes(AppState &app, const PaneState &target, const PaneDragPayload &payload);

// Opens a remote tab in target for the SSH host named by the payload, making target the active
// pane; false when no discovered host has that alias (exactly).
bool openSSHHost(AppState &app, const PaneState &target, const SSHHostPayload &payload,
                 const SSHConfigDiscovery &discovery);

// The tab menu's bulk closes: every other tab, or every tab after this one, that the ordinary
// close allows (pinned tabs stay; the pane keeps at least one tab).
void closeOthers(PaneState &pane, const QUuid &tabID);
void closeToRight(PaneState &pane, const QUuid &tabID);

} // namespace PaneOperations

} // namespace Pelk
