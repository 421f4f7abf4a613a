#pragma once

#include "Models/Shortcuts/CommandID.h"

#include <QString>

namespace Pelk {

class ActionRegistry;
class AppState;
class SheetState;
class ShortcutStore;

namespace WindowCommandBindings {
// Gives the window's navigation, pane and view commands their work on the window's model:
// back and forward, the standard places, hidden files, the inspector and the command palette,
// Go to Folder (through the sheet state), the pane count and the clipboard history. Commands
// of parts not built yet stay without work (their actions stay disabled).
void bind(ActionRegistry &registry, AppState &app, SheetState &sheets);

// The key a rebindable command has now, as this desktop writes it; empty when unbound.
QString chordText(CommandID command, const ShortcutStore &store);
QString chordText(CommandID command);
// "text (key)", or the text alone when there is no key.
QString withKey(const QString &text, const QString &chord);
} // namespace WindowCommandBindings

} // namespace Pelk
