/*
 * Gives the window's navigation, view and pane commands their work as calls on the model:
 * AppState, SheetState or the shared preferences. bind registers the three groups one after the
 * other and then adds the commands that go through the sheets. The handlers look up panes, tabs
 * and current values when they run, so nothing has to be bound again when those change. The chord
 * functions at the end are independent of this and only turn a shortcut binding into text for
 * display.
 */
#include "WindowCommandBindings.h"

#include "ActionRegistry.h"
#include "FixedCommands.h"

#include "Models/AppState/AppState.h"
#include "Mode/AppMode.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Navigation/StandardLocation.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Models/AppState/SheetState.h"

namespace Pelk::WindowCommandBindings {

namespace {

void bindNavigation(ActionRegistry &registry, AppState *app)
{
    // The active pane and tab are looked up at each press, so the command acts on the tab that is
    // active then, not on the one at binding.
    registry.handle(CommandID::goBack, app, [app] { app->activePane()->activeTab()->goBack(); });
    registry.handle(CommandID::goForward, app, [app] { app->activePane()->activeTab()->goForward(); });
    registry.handle(CommandID::goHome, app, [app] { StandardLocations::activate(StandardLocation::home, *app); });
    registry.handle(CommandID::goDocuments, app, [app] { StandardLocations::activate(StandardLocation::documents, *app); });
    registry.handle(CommandID::goDownloads, app, [app] { StandardLocations::activate(StandardLocation::downloads, *app); });
}

void bindView(ActionRegistry &registry, AppState *app)
{
    // The setting lives in the shared preferences and not in app, so the lambda captures nothing;
    // app is only the context given to handle.
    registry.handle(CommandID::toggleHidden, app, [] {
        PreferencesStore &preferences = PreferencesStore::shared();
        preferences.setShowHiddenFiles(!preferences.showHiddenFiles());
    });
    registry.handle(CommandID::toggleInspector, app, [app] { app->setInspectorVisible(!app->inspectorVisible()); });
    registry.handle(CommandID::openCommandPalette, app,
                    [app] { app->setCommandPaletteVisible(!app->commandPaletteVisible()); });
    // A mode is the layout the automation's "setMode" makes: the pane count it implies, and
    // the inspector for Pro alone (the count first).
    const struct
    {
        CommandID command;
        AppMode mode;
    } modes[] = {{CommandID::modeSimple, AppMode::Simple}, {CommandID::modeDual, AppMode::Dual}, {CommandID::modePro, AppMode::Pro}};
    for (const auto &entry : modes) {
        // Worked out now and captured by value, because entry belongs to a local table that is
        // gone when the command runs.
        const int count = entry.mode.impliedPaneCount();
        const bool inspector = entry.mode == AppMode::Pro;
        registry.handle(entry.command, app, [app, count, inspector] {
            app->setPaneCount(count);
            // Set outright and not toggled: Simple and Dual hide an inspector that was open, and
            // choosing Pro twice leaves it visible.
            app->setInspectorVisible(inspector);
        });
    }
}

void bindPanes(ActionRegistry &registry, AppState *app)
{
    const struct
    {
        FixedCommand command;
        int count;
    } counts[] = {{FixedCommand::onePane, 1}, {FixedCommand::twoPanes, 2}, {FixedCommand::threePanes, 3}, {FixedCommand::fourPanes, 4}};
    for (const auto &entry : counts) {
        FixedCommands::install(registry, entry.command);
        // Copied out of the loop's entry for the lambda; twoPanes, for one, ends in
        // setPaneCount(2) whatever the count was before.
        const int count = entry.count;
        registry.handle(FixedCommands::name(entry.command), app, [app, count] { app->setPaneCount(count); });
    }
    FixedCommands::install(registry, FixedCommand::addPane);
    registry.handle(FixedCommands::name(FixedCommand::addPane), app, [app] { app->addPane(); });
    FixedCommands::install(registry, FixedCommand::removePane);
    registry.handle(FixedCommands::name(FixedCommand::removePane), app, [app] { app->removePane(); });
}

} // namespace

void bind(ActionRegistry &registry, AppState &app, SheetState &sheets)
{
    bindNavigation(registry, &app);
    bindView(registry, &app);
    bindPanes(registry, &app);
    // Lets the lambdas below copy a plain pointer. The context given to handle is app, so the
    // sheets have to live as long as these handlers can run.
    SheetState *state = &sheets;
    FixedCommands::install(registry, FixedCommand::goToFolder);
    // Sets the flag to true and does not flip it, so a second press leaves the sheet presented.
    registry.handle(FixedCommands::name(FixedCommand::goToFolder), &app, [state] { state->setGoToFolderPresented(true); });
    FixedCommands::install(registry, FixedCommand::clipboardHistory);
    registry.handle(FixedCommands::name(FixedCommand::clipboardHistory), &app,
                    [state] { state->setClipboardHistoryPresented(true); });
    // Listed here with its key; the shell's commands give it its work (the terminal panel).
    FixedCommands::install(registry, FixedCommand::toggleTerminal);
}

QString chordText(CommandID command, const ShortcutStore &store)
{
    // Reads the binding at the time of the call; text already shown has to be asked for again
    // after a rebinding.
    const std::optional<KeyShortcut> binding = store.binding(command);
    return binding ? binding->displayString() : QString();
}

QString chordText(CommandID command)
{
    return chordText(command, ShortcutStore::shared());
}

QString withKey(const QString &text, const QString &chord)
{
    // "Back" with "Alt+Left" gives "Back (Alt+Left)". An unbound command's empty chord from
    // chordText leaves no empty brackets behind.
    return chord.isEmpty() ? text : text + QStringLiteral(" (") + chord + QLatin1Char(')');
}

} // namespace Pelk::WindowCommandBindings
