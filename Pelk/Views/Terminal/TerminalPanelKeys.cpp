// TerminalPanel: the keys typed inside the panel, its own and those it keeps from the window
// and from the programs in its tabs.
#include "TerminalPanel.h"

#include "ActiveSessionView.h"
#include "TerminalOutputView.h"
#include "TerminalTabs.h"

#include "Models/AppState/SheetState.h"
#include "Platform/UserDefaults.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Shell/TerminalArea.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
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

bool TerminalPanel::keepsFromPrograms(const QKeyEvent *event)
{
    const int key = event->key();
    if (onlyControl(event) && key >= Qt::Key_1 && key <= Qt::Key_9)
        return true;
    return controlShift(event) || isToggleTerminal(event);
}

bool TerminalPanel::keepsFromWindow(const QKeyEvent *event)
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

TerminalPanel::PanelKey TerminalPanel::panelKey(const QKeyEvent *event) const
{
    const int key = event->key();
    if (onlyControl(event) && key >= Qt::Key_1 && key <= Qt::Key_9)
        return PanelKey::jump;
    if (controlShift(event)) {
        if (key == Qt::Key_T)
            return PanelKey::newTab;
        if (key == Qt::Key_W)
            return PanelKey::closeTab;
        // X11 reports Shift+[ as "{" with Shift still held.
        if (key == Qt::Key_BracketLeft || key == Qt::Key_BraceLeft)
            return PanelKey::previousTab;
        if (key == Qt::Key_BracketRight || key == Qt::Key_BraceRight)
            return PanelKey::nextTab;
        if (key == Qt::Key_C)
            return PanelKey::copy;
    }
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && TerminalArea::isMaximized())
        return PanelKey::escape;
    if (isToggleTerminal(event))
        return PanelKey::toggleTerminal;
    return PanelKey::none;
}

// A key of the panel that reaches the panel (no field inside used it) is the panel's, also
// when the window has a command on it: the window's command acts outside the panel. So is a
// key of the shell's or one that types: the window's command on it would act on files and
// tabs the terminal's user is not looking at.
bool TerminalPanel::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *pressed = static_cast<QKeyEvent *>(event);
        const PanelKey key = panelKey(pressed);
        // The window's own key for the terminal stays the window's.
        const bool panels = key != PanelKey::none && key != PanelKey::toggleTerminal;
        if (panels || (key == PanelKey::none && keepsFromWindow(pressed))) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TerminalPanel::keyPressEvent(QKeyEvent *event)
{
    switch (panelKey(event)) {
    case PanelKey::none:
        if (!keepsFromWindow(event))
            QWidget::keyPressEvent(event);
        return;
    case PanelKey::newTab: addTab(); break;
    case PanelKey::closeTab:
        if (!m_sheets.activeTerminalID().isNull())
            closeTab(m_sheets.activeTerminalID());
        break;
    case PanelKey::previousTab: TerminalTabs::jumpRelative(m_sheets, -1); break;
    case PanelKey::nextTab: TerminalTabs::jumpRelative(m_sheets, 1); break;
    case PanelKey::jump: TerminalTabs::jumpToIndex(m_sheets, event->key() - Qt::Key_1); break;
    case PanelKey::copy:
        if (m_view && m_view->outputView()->hasSelection())
            QApplication::clipboard()->setText(m_view->outputView()->selectedText());
        break;
    case PanelKey::escape: UserDefaults::standard().setBool(TerminalArea::maximizedKey(), false); break;
    // A text field of the panel kept the window's terminal key from its shortcut: it still
    // works here.
    case PanelKey::toggleTerminal:
        if (ActionRegistry *registry = ActionRegistry::of(this)) {
            if (QAction *action = registry->fixed(FixedCommands::name(FixedCommand::toggleTerminal)))
                action->trigger();
        }
        break;
    }
    event->accept();
}

} // namespace Pelk
