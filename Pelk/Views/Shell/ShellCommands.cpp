/*
 * Connects a window's commands to the code that does their work and keeps their enabled state
 * current. bind first gives commands their handlers on the model, the sheet state, the window or
 * the application's hooks; then followEnablement works out what is available, once at the start
 * and again when the clipboard, the panes, the selection or the active tab changes. The handlers
 * hold plain pointers to the model and the sheet state, so both must stay alive as long as the
 * commands can run.
 */
#include "ShellCommands.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Models/Navigation/StandardLocation.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Models/AppState/SheetState.h"
#include "Views/Terminal/TerminalToggle.h"
#include "Views/ToolbarContent/ActiveTabTracker.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace Pelk::ShellCommands {

namespace {

// Installs the command before attaching fn, since the handler is registered under the command's
// name. context goes to the registry along with the handler.
void handleFixed(ActionRegistry &registry, FixedCommand command, QObject *context, std::function<void()> fn)
{
    FixedCommands::install(registry, command);
    registry.handle(FixedCommands::name(command), context, std::move(fn));
}

// Chooses once, while binding: the hook is copied if it is filled, otherwise the result names the
// feature to the sheet state. A hook filled in after bind has run is therefore not picked up.
std::function<void()> orComingSoon(const std::function<void()> &hook, SheetState *sheets, const QString &feature)
{
    if (hook)
        return hook;
    return [sheets, feature] { sheets->setComingSoonFeature(feature); };
}

void bindLocations(ActionRegistry &registry, AppState *app)
{
    const struct
    {
        FixedCommand command;
        StandardLocation location;
    } places[] = {
        {FixedCommand::goDesktop, StandardLocation::desktop},       {FixedCommand::goApplications, StandardLocation::applications},
        {FixedCommand::goComputer, StandardLocation::computer},     {FixedCommand::goICloudDrive, StandardLocation::iCloudDrive},
        {FixedCommand::goUtilities, StandardLocation::utilities},   {FixedCommand::goNetwork, StandardLocation::network},
        {FixedCommand::goAirDrop, StandardLocation::airDrop},
    };
    for (const auto &place : places) {
        // Copied out of the table so that the handler can capture it by value; the table is local
        // and gone by the time the command runs.
        const StandardLocation location = place.location;
        handleFixed(registry, place.command, app, [app, location] { StandardLocations::activate(location, *app); });
        // Looked up after handleFixed, which has installed the action. The title then comes from
        // StandardLocations, so the menu shows the same name as the tooltip below.
        QAction *action = registry.fixed(FixedCommands::name(place.command));
        action->setText(StandardLocations::displayName(location));
        // A place this desktop has nothing for is shown, off, and says why.
        if (!StandardLocations::isAvailable(location)) {
            registry.setAvailable(action, false);
            action->setToolTip(StandardLocations::displayName(location) + QStringLiteral(" has no counterpart on this desktop yet."));
        }
    }
}

void bindFileAndEdit(ActionRegistry &registry, AppState *app, SheetState *sheets)
{
    handleFixed(registry, FixedCommand::newPane, app, [app] { app->addPane(); });
    registry.handle(CommandID::newFile, app, [app, sheets] {
        // The folder goes in before the sheet is presented, so whatever reacts to the presented
        // flag already finds the active tab's folder.
        sheets->setNewFileFolder(app->activePane()->activeTab()->url());
        sheets->setNewFilePresented(true);
    });
    handleFixed(registry, FixedCommand::enclosingFolder, app, [app] { app->navigateToEnclosingFolder(); });
    handleFixed(registry, FixedCommand::openSelection, app, [app, sheets] { app->openSelection(sheets); });
    handleFixed(registry, FixedCommand::duplicate, app, [app] { app->duplicateSelectionInPlace(); });
    handleFixed(registry, FixedCommand::moveToTrash, app, [app] { app->moveSelectionToTrash(); });
    // Only asks: the window confirms before anything is deleted.
    handleFixed(registry, FixedCommand::emptyTrash, app, [app] { app->emptyTrash(); });
}

void bindViewCommands(ActionRegistry &registry, AppState *app, SheetState *sheets)
{
    FixedCommands::install(registry, FixedCommand::toggleTerminal);
    registry.handle(FixedCommands::name(FixedCommand::toggleTerminal), sheets,
                    [app, sheets] { TerminalToggle::toggle(*app, *sheets); });
    // Below and above move like next and previous, whatever the arrangement.
    handleFixed(registry, FixedCommand::focusNextPane, app, [app] { app->cycleActivePane(true); });
    handleFixed(registry, FixedCommand::focusPaneBelow, app, [app] { app->cycleActivePane(true); });
    handleFixed(registry, FixedCommand::focusPreviousPane, app, [app] { app->cycleActivePane(false); });
    handleFixed(registry, FixedCommand::focusPaneAbove, app, [app] { app->cycleActivePane(false); });
    // The URLs are read when the command runs, not when it is bound, so copy and move act on the
    // selection of that moment.
    handleFixed(registry, FixedCommand::copyToOtherPane, app,
                [app] { app->transferToOtherPane(app->selectionOrActive(), TransferKind::copy); });
    handleFixed(registry, FixedCommand::moveToOtherPane, app,
                [app] { app->transferToOtherPane(app->selectionOrActive(), TransferKind::move); });
    handleFixed(registry, FixedCommand::swapPanes, app, [app] {
        // With no other pane the command does nothing, whatever its enabled state.
        if (PaneState *other = app->otherPane())
            app->swapPanes(app->activePaneID(), other->id());
    });
}

void bindApplication(ActionRegistry &registry, SheetState *sheets, QWidget *window, const ShellHooks &hooks)
{
    handleFixed(registry, FixedCommand::checkForUpdates, window,
                orComingSoon(hooks.checkForUpdates, sheets, QStringLiteral("Check for Updates")));
    handleFixed(registry, FixedCommand::showGlobalLauncher, window,
                orComingSoon(hooks.showLauncher, sheets, QStringLiteral("Global Launcher")));
    registry.handle(CommandID::openSettings, window, orComingSoon(hooks.showSettings, sheets, QStringLiteral("Settings")));
    handleFixed(registry, FixedCommand::minimize, window, [window] { window->showMinimized(); });
    // Unlike the commands above, Quit has a real fallback: without a termination hook it closes
    // this window.
    handleFixed(registry, FixedCommand::quit, window,
                hooks.requestTermination ? hooks.requestTermination : std::function<void()>([window] { window->close(); }));
}

// Each disabled condition, evaluated again whenever what it reads changes.
void followEnablement(ActionRegistry &registry, AppState *app, QWidget *window)
{
    auto *tracker = new ActiveTabTracker(app, window);
    // The clipboard outlives any window, so update may still be called after the registry is gone;
    // the guarded pointer turns that call into a no-op. app has no such guard and has to live as
    // long as window, the context of the connections below.
    const QPointer<ActionRegistry> actions(&registry);
    auto update = [actions, app, tracker] {
        if (!actions)
            return;
        const auto set = [&](FixedCommand command, bool available) {
            // install serves here to get the command's action. It runs on each update, also for
            // commands bound earlier such as newPane, so this relies on repeated installs being
            // harmless.
            actions->setAvailable(FixedCommands::install(*actions, command), available);
        };
        // With one pane, New Pane is on and the other-pane commands are off; with two or three,
        // all of them are on; with four, New Pane goes off.
        const bool twoPanes = app->panes().size() >= 2;
        // The active list's selection (the window's is always the active list's).
        const bool selection = !app->selectedURLs().isEmpty();
        set(FixedCommand::newPane, app->paneCount() < 4);
        set(FixedCommand::copyToOtherPane, twoPanes);
        set(FixedCommand::moveToOtherPane, twoPanes);
        set(FixedCommand::swapPanes, twoPanes);
        set(FixedCommand::openSelection, selection);
        set(FixedCommand::duplicate, selection);
        set(FixedCommand::moveToTrash, selection);
        set(FixedCommand::cut, selection);
        set(FixedCommand::copy, selection);
        // The context menu's entries as keys act on the selection too.
        set(FixedCommand::open, selection);
        set(FixedCommand::quickLookItem, selection);
        set(FixedCommand::deleteImmediately, selection);
        set(FixedCommand::copyPath, selection);
        // Bulk rename and compress are CommandID commands, which the registry looks up itself, so
        // they bypass the set helper for fixed commands.
        actions->setAvailable(actions->action(CommandID::bulkRename), selection);
        actions->setAvailable(actions->action(CommandID::compress), selection);
        set(FixedCommand::paste, FilePasteboard::canPaste(QGuiApplication::clipboard()->mimeData()));
        // Asked for anew on each update because the active tab changes. Without a tab both history
        // commands are off; at history index 0 Back is off, and from index 1 on it is enabled.
        TabState *tab = tracker->tab();
        actions->setAvailable(actions->action(CommandID::goBack), tab && tab->historyIndex() > 0);
        actions->setAvailable(actions->action(CommandID::goForward), tab && tab->canGoForward());
    };
    // Paste depends on the clipboard, which other applications change too, so it needs this signal
    // besides those of the model. window is the context: the connections end with it.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, window, update);
    QObject::connect(app, &AppState::paneCountChanged, window, update);
    QObject::connect(app, &AppState::panesChanged, window, update);
    QObject::connect(app, &AppState::selectedURLsChanged, window, update);
    QObject::connect(tracker, &ActiveTabTracker::activeTabChanged, window, update);
    QObject::connect(tracker, &ActiveTabTracker::historyChanged, window, update);
    QObject::connect(tracker, &ActiveTabTracker::locationChanged, window, update);
    // The signals report changes alone, so the first state has to be set by hand.
    update();
}

} // namespace

void bind(ActionRegistry &registry, AppState &app, SheetState &sheets, QWidget *window, const ShellHooks &hooks)
{
    bindLocations(registry, &app);
    bindFileAndEdit(registry, &app, &sheets);
    bindViewCommands(registry, &app, &sheets);
    bindApplication(registry, &sheets, window, hooks);
    // Comes last, so that the actions which update looks up have already been given their
    // handlers.
    followEnablement(registry, &app, window);
}

} // namespace Pelk::ShellCommands
