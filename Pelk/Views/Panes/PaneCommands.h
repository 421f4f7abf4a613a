#pragma once

namespace Pelk {

class ActionRegistry;
class AppState;
class PaneContainerView;

// The window's commands that act on its panes, bound on its action registry.
namespace PaneCommands {

// "New Tab" opens a tab at the active tab's folder in the active pane; "Close Tab" closes the
// active pane's active tab by the ordinary close (a pinned tab stays, and so does a pane's last
// tab). Their keys are the registry's (the user's bindings, Ctrl+T and Ctrl+W by default).
void bindTabCommands(ActionRegistry &actions, AppState *app);

// The commands that act on one file list (search, Quick Look) go to the active pane's list,
// and follow the active pane and every new arrangement of the panes.
void followActiveList(ActionRegistry &actions, PaneContainerView *panes);

} // namespace PaneCommands

} // namespace Pelk
