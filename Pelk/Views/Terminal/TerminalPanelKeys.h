#pragma once

class QKeyEvent;

namespace Pelk {

// The keys typed inside the terminal panel: the panel's own, and those it keeps from the window
// and from the programs in its tabs. TerminalPanel claims them at ShortcutOverride when they
// reach it from the focused control inside it (no field used them) and acts on its own keys.
class TerminalPanelKeys
{
public:
    enum class Key { none, newTab, closeTab, previousTab, nextTab, jump, copy, escape, toggleTerminal };

    // The panel's key of event: Ctrl+Shift+T new tab, Ctrl+Shift+W close tab, Ctrl+Shift+[ and ]
    // the previous and next tab, Ctrl+1 to Ctrl+9 the tab at that place, Ctrl+Shift+C copy,
    // Escape while maximised, and the window's terminal key.
    static Key of(const QKeyEvent *event, bool maximized);
    // Whether the panel takes event from the window's shortcuts: its own keys (the window's
    // terminal key stays the window's) and those keepsFromWindow names.
    static bool claims(const QKeyEvent *event, bool maximized);

    // The keys that stay the panel's and the window's while a program in a tab reads the
    // keyboard: Ctrl+1 to 9, every Ctrl+Shift chord (the new and close tab, copy, the previous
    // and next tab) and the window's terminal key. Every other key goes to the program.
    static bool keepsFromPrograms(const QKeyEvent *event);
    // The keys typed inside the panel that never reach a window command: the Ctrl chords of
    // letters but Quit's (a shell's line editing, a program's control characters),
    // Ctrl+Backspace, Ctrl+Delete, Ctrl with @ [ \ ] ^ _, and every key without Ctrl, Alt or
    // Meta but Escape and Tab (Delete, F2, Space).
    static bool keepsFromWindow(const QKeyEvent *event);
};

} // namespace Pelk
