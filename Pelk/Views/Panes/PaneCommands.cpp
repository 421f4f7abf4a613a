/*
 * Connects window-wide commands to whichever pane is active. Tab commands look the pane up each
 * time they run, while list commands are bound to one file list and bound anew when the active
 * pane or the arrangement changes.
 */
#include "PaneCommands.h"

#include "PaneView.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/FileList/FileListView.h"
#include "Views/PaneContainerView.h"

namespace Pelk::PaneCommands {

void bindTabCommands(ActionRegistry &actions, AppState *app)
{
    actions.handle(CommandID::newTab, app, [app] {
        PaneState *pane = app->activePane();
        pane->newTab(pane->activeTab()->url());
    });
    actions.handle(CommandID::closeTab, app, [app] {
        PaneState *pane = app->activePane();
        pane->closeTab(pane->activeTabID());
    });
}

void followActiveList(ActionRegistry &actions, PaneContainerView *panes)
{
    ActionRegistry *registry = &actions;
    const auto bindActive = [registry, panes] {
        if (PaneView *active = panes->activePaneView())
            active->fileList()->bindCommands(*registry);
    };
    QObject::connect(panes->app(), &AppState::activePaneIDChanged, panes, bindActive);
    // A pane can become active before its view exists; bindActive then does nothing, and this
    // signal binds it once the view is there.
    QObject::connect(panes, &PaneContainerView::arranged, panes, bindActive);
    bindActive();
}

} // namespace Pelk::PaneCommands
