#include "TerminalPanelKeys.h"

#include "Views/Commands/FixedCommands.h"

#include <QKeyEvent>

namespace Pelk {

namespace {

bool onlyControl(const QKeyEvent *event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool controlShift(const QKeyEvent *event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier);
}

bool isFixedKey(FixedCommand command, const QKeyEvent *event)
{
    for (const QKeySequence &key : FixedCommands::keys(command)) {
        if (key.count() == 1 && key[0] == event->keyCombination())
            return true;
    }
    return false;
}

bool isToggleTerminal(const QKeyEvent *event)
{
    return isFixedKey(FixedCommand::toggleTerminal, event);
}

bool isQuit(const QKeyEvent *event)
{
    return isFixedKey(FixedCommand::quit, event);
}

} // namespace

bool TerminalPanelKeys::keepsFromPrograms(const QKeyEvent *event)
{
    const int key = event->key();
    if (onlyControl(event) && key >= Qt::Key_1 && key <= Qt::Key_9)
        return true;
    return controlShift(event) || isToggleTerminal(event);
}

bool TerminalPanelKeys::keepsFromWindow(const QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return key != Qt::Key_Escape && key != Qt::Key_Tab && key != Qt::Key_Backtab && key != 0
               && key != Qt::Key_unknown;
    if (!onlyControl(event))
        return false;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return !isQuit(event);
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_At:
    case Qt::Key_BracketLeft:
    case Qt::Key_Backslash:
    case Qt::Key_BracketRight:
    case Qt::Key_AsciiCircum:
    case Qt::Key_Underscore: return true;
    default: return false;
    }
}

TerminalPanelKeys::Key TerminalPanelKeys::of(const QKeyEvent *event, bool maximized)
{
    const int key = event->key();
    if (onlyControl(event) && key >= Qt::Key_1 && key <= Qt::Key_9)
        return Key::jump;
    if (controlShift(event)) {
        if (key == Qt::Key_T)
            return Key::newTab;
        if (key == Qt::Key_W)
            return Key::closeTab;
        // X11 reports Shift+[ as "{" with Shift still held.
        if (key == Qt::Key_BracketLeft || key == Qt::Key_BraceLeft)
            return Key::previousTab;
        if (key == Qt::Key_BracketRight || key == Qt::Key_BraceRight)
            return Key::nextTab;
        if (key == Qt::Key_C)
            return Key::copy;
    }
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && maximized)
        return Key::escape;
    if (isToggleTerminal(event))
        return Key::toggleTerminal;
    return Key::none;
}

// A key of the panel is the panel's, also when the window has a command on it: the window's
// command acts outside the panel. So is a key of the shell's or one that types: the window's
// command on it would act on files and tabs the terminal's user is not looking at.
bool TerminalPanelKeys::claims(const QKeyEvent *event, bool maximized)
{
    const Key key = of(event, maximized);
    if (key == Key::toggleTerminal)
        return false;
    return key != Key::none || keepsFromWindow(event);
}

} // namespace Pelk
