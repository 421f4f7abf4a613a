/*
 * Holds the table of fixed commands and answers questions about a command by looking up its row.
 * Each row carries two descriptions of the key: the modifiers and text that chordText() shows, and
 * the Qt combinations that keys() turns into working shortcuts. install() joins the table to a
 * window's ActionRegistry, creating the action with all its key forms on first use. The registry
 * in turn reads all(), keys() and title() to keep rebindable commands off these keys.
 */
#include "FixedCommands.h"

#include "ActionRegistry.h"

#include "Platform/ChordText.h"

#include <QAction>

namespace Pelk::FixedCommands {

namespace {

// Bits joined with |, for display only: command | shift is 3 and control | option is 12. The keys
// that actually trigger a command come from the Qt combinations in its row.
constexpr qint64 command = 1;
constexpr qint64 shift = 2;
constexpr qint64 option = 4;
constexpr qint64 control = 8;

// Nothing derives the shown chord from the working one, so a change of key has to be made in both
// halves of a row.
struct Info
{
    FixedCommand id;
    // The name the action is registered under. It must be unique, because the registry returns the
    // existing action for a name it already has, and Latin-1, because name() decodes it so.
    const char *name;
    const char16_t *title;
    qint64 modifiers;   // shown: 1 command (Ctrl), 2 shift, 4 option (Alt), 8 control (Meta)
    const char16_t *key; // shown
    // The primary form. A default QKeyCombination here means the command has no key, whatever the
    // shown fields hold.
    QKeyCombination first;
    QKeyCombination second; // a second form, or the first again
};

// One row per FixedCommand, in the order all() returns them. A new enumerator needs a row here,
// and no two rows may share a combination in either form, since Qt runs neither of two window
// actions on one key.
const Info table[] = {
    {FixedCommand::goToFolder, "goToFolder", u"Go to Folder…", command | shift, u"G",
     Qt::CTRL | Qt::SHIFT | Qt::Key_G, Qt::CTRL | Qt::SHIFT | Qt::Key_G},
    {FixedCommand::toolbarToggleSidebar, "toolbarToggleSidebar", u"Toggle Sidebar", command | option, u"S",
     Qt::CTRL | Qt::ALT | Qt::Key_S, Qt::CTRL | Qt::ALT | Qt::Key_S},
    {FixedCommand::addPane, "addPane", u"Add Pane", command, u"+", Qt::CTRL | Qt::Key_Equal, Qt::CTRL | Qt::Key_Plus},
    // The minus sign (U+2212) reads better than a hyphen next to "Ctrl+".
    {FixedCommand::removePane, "removePane", u"Remove Pane", command, u"\u2212", Qt::CTRL | Qt::Key_Minus,
     Qt::CTRL | Qt::Key_Minus},
    {FixedCommand::onePane, "onePane", u"1 Pane", command, u"1", Qt::CTRL | Qt::Key_1, Qt::CTRL | Qt::Key_1},
    {FixedCommand::twoPanes, "twoPanes", u"2 Panes", command, u"2", Qt::CTRL | Qt::Key_2, Qt::CTRL | Qt::Key_2},
    {FixedCommand::threePanes, "threePanes", u"3 Panes", command, u"3", Qt::CTRL | Qt::Key_3, Qt::CTRL | Qt::Key_3},
    {FixedCommand::fourPanes, "fourPanes", u"4 Panes", command, u"4", Qt::CTRL | Qt::Key_4, Qt::CTRL | Qt::Key_4},
    {FixedCommand::toggleTerminal, "toggleTerminal", u"Toggle Terminal", command, u"`", Qt::CTRL | Qt::Key_QuoteLeft,
     Qt::CTRL | Qt::Key_QuoteLeft},
    // X11 reports Shift+] as "}" with Shift still held: Ctrl+Shift+} is what the keys give there.
    {FixedCommand::clipboardHistory, "clipboardHistory", u"Clipboard History…", command | shift, u"]",
     Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight, Qt::CTRL | Qt::SHIFT | Qt::Key_BraceRight},
    {FixedCommand::newPane, "newPane", u"New Pane", command, u"N", Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_N},
    {FixedCommand::goDesktop, "goDesktop", u"Desktop", command | shift, u"D", Qt::CTRL | Qt::SHIFT | Qt::Key_D,
     Qt::CTRL | Qt::SHIFT | Qt::Key_D},
    {FixedCommand::goApplications, "goApplications", u"Applications", command | shift, u"A",
     Qt::CTRL | Qt::SHIFT | Qt::Key_A, Qt::CTRL | Qt::SHIFT | Qt::Key_A},
    {FixedCommand::goComputer, "goComputer", u"Computer", command | shift, u"C", Qt::CTRL | Qt::SHIFT | Qt::Key_C,
     Qt::CTRL | Qt::SHIFT | Qt::Key_C},
    {FixedCommand::goICloudDrive, "goICloudDrive", u"iCloud Drive", command | shift, u"I",
     Qt::CTRL | Qt::SHIFT | Qt::Key_I, Qt::CTRL | Qt::SHIFT | Qt::Key_I},
    {FixedCommand::goUtilities, "goUtilities", u"Utilities", command | shift, u"U", Qt::CTRL | Qt::SHIFT | Qt::Key_U,
     Qt::CTRL | Qt::SHIFT | Qt::Key_U},
    {FixedCommand::goNetwork, "goNetwork", u"Network", command | shift, u"K", Qt::CTRL | Qt::SHIFT | Qt::Key_K,
     Qt::CTRL | Qt::SHIFT | Qt::Key_K},
    {FixedCommand::goAirDrop, "goAirDrop", u"AirDrop", command | shift, u"R", Qt::CTRL | Qt::SHIFT | Qt::Key_R,
     Qt::CTRL | Qt::SHIFT | Qt::Key_R},
    {FixedCommand::enclosingFolder, "enclosingFolder", u"Enclosing Folder", command, u"Up", Qt::CTRL | Qt::Key_Up,
     Qt::CTRL | Qt::Key_Up},
    {FixedCommand::openSelection, "openSelection", u"Open Selection", command, u"Down", Qt::CTRL | Qt::Key_Down,
     Qt::CTRL | Qt::Key_Down},
    {FixedCommand::cut, "cut", u"Cut", command, u"X", Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_X},
    {FixedCommand::copy, "copy", u"Copy", command, u"C", Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_C},
    {FixedCommand::paste, "paste", u"Paste", command, u"V", Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_V},
    {FixedCommand::selectAll, "selectAll", u"Select All", command, u"A", Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_A},
    {FixedCommand::duplicate, "duplicate", u"Duplicate", command, u"D", Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_D},
    // The other platform's Delete key is this keyboard's Backspace; the forward Delete key
    // serves as well.
    {FixedCommand::moveToTrash, "moveToTrash", u"Move to Trash", command, u"Backspace", Qt::CTRL | Qt::Key_Backspace,
     Qt::CTRL | Qt::Key_Delete},
    {FixedCommand::emptyTrash, "emptyTrash", u"Empty Trash…", command | shift, u"Backspace",
     Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace, Qt::CTRL | Qt::SHIFT | Qt::Key_Delete},
    {FixedCommand::checkForUpdates, "checkForUpdates", u"Check for Updates…", 0, u"", QKeyCombination(), QKeyCombination()},
    {FixedCommand::showGlobalLauncher, "showGlobalLauncher", u"Show Global Launcher", command | shift, u"Space",
     Qt::CTRL | Qt::SHIFT | Qt::Key_Space, Qt::CTRL | Qt::SHIFT | Qt::Key_Space},
    {FixedCommand::focusNextPane, "focusNextPane", u"Focus Next Pane", control | option, u"Right",
     Qt::META | Qt::ALT | Qt::Key_Right, Qt::META | Qt::ALT | Qt::Key_Right},
    {FixedCommand::focusPreviousPane, "focusPreviousPane", u"Focus Previous Pane", control | option, u"Left",
     Qt::META | Qt::ALT | Qt::Key_Left, Qt::META | Qt::ALT | Qt::Key_Left},
    {FixedCommand::focusPaneBelow, "focusPaneBelow", u"Focus Pane Below", control | option, u"Down",
     Qt::META | Qt::ALT | Qt::Key_Down, Qt::META | Qt::ALT | Qt::Key_Down},
    {FixedCommand::focusPaneAbove, "focusPaneAbove", u"Focus Pane Above", control | option, u"Up",
     Qt::META | Qt::ALT | Qt::Key_Up, Qt::META | Qt::ALT | Qt::Key_Up},
    {FixedCommand::copyToOtherPane, "copyToOtherPane", u"Copy to Other Pane", 0, u"F5", QKeyCombination(Qt::Key_F5),
     QKeyCombination(Qt::Key_F5)},
    {FixedCommand::moveToOtherPane, "moveToOtherPane", u"Move to Other Pane", 0, u"F6", QKeyCombination(Qt::Key_F6),
     QKeyCombination(Qt::Key_F6)},
    {FixedCommand::swapPanes, "swapPanes", u"Swap Panes", control | option, u"S", Qt::META | Qt::ALT | Qt::Key_S,
     Qt::META | Qt::ALT | Qt::Key_S},
    {FixedCommand::minimize, "minimize", u"Minimize", command, u"M", Qt::CTRL | Qt::Key_M, Qt::CTRL | Qt::Key_M},
    {FixedCommand::quit, "quit", u"Quit", command, u"Q", Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_Q},
    // Ctrl+Shift+K is Network's: this one takes Alt in place of Shift.
    {FixedCommand::repositoryCommit, "repositoryCommit", u"Commit Staged Changes", command | option, u"K",
     Qt::CTRL | Qt::ALT | Qt::Key_K, Qt::CTRL | Qt::ALT | Qt::Key_K},
    // Return renames in the list, so opening has a key of its own.
    {FixedCommand::open, "open", u"Open", command, u"O", Qt::CTRL | Qt::Key_O, Qt::CTRL | Qt::Key_O},
    {FixedCommand::quickLookItem, "quickLookItem", u"Quick Look", command, u"Y", Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::Key_Y},
    {FixedCommand::openInTerminal, "openInTerminal", u"Open in Terminal", command | option, u"T",
     Qt::CTRL | Qt::ALT | Qt::Key_T, Qt::CTRL | Qt::ALT | Qt::Key_T},
    // This desktop's key for deleting past the Trash: forward Delete with Shift (Ctrl+Shift+
    // Backspace is Empty Trash's, a key away from a habit).
    {FixedCommand::deleteImmediately, "deleteImmediately", u"Delete Immediately…", shift, u"Delete",
     Qt::SHIFT | Qt::Key_Delete, Qt::SHIFT | Qt::Key_Delete},
    {FixedCommand::copyPath, "copyPath", u"Copy Path", command | option, u"C", Qt::CTRL | Qt::ALT | Qt::Key_C,
     Qt::CTRL | Qt::ALT | Qt::Key_C},
};

// Linear search by id, so rows need not follow the order of the enum. The reference points into
// the static table and stays valid for the life of the program.
const Info &info(FixedCommand id)
{
    for (const Info &entry : table) {
        if (entry.id == id)
            return entry;
    }
    // An id without a row is answered with the first row, goToFolder, including its name and keys.
    return table[0];
}

} // namespace

// Builds a new list on each call, so callers may change theirs freely. ActionRegistry walks it to
// find which command holds a key, and there the first match in table order wins.
QList<FixedCommand> all()
{
    QList<FixedCommand> commands;
    for (const Info &entry : table)
        commands.append(entry.id);
    return commands;
}

QString name(FixedCommand id)
{
    return QString::fromLatin1(info(id).name);
}

// The titles are UTF-16 literals because some hold characters outside Latin-1, such as the
// ellipsis in "Go to Folder…".
QString title(FixedCommand id)
{
    return QString::fromUtf16(info(id).title);
}

QString chordText(FixedCommand id)
{
    // Whether there is a key is decided by the working combination, so checkForUpdates gives an
    // empty text and never a bare chord.
    if (info(id).first == QKeyCombination())
        return {};
    // Only the shown fields are used. Add Pane therefore passes 1 and "+", although its primary
    // combination is Ctrl+=.
    return ChordText::chord(info(id).modifiers, QString::fromUtf16(info(id).key));
}

// Gives one to three sequences, or none for a command without a key. New Pane gives just Ctrl+N;
// Move to Trash gives Ctrl+Backspace and Ctrl+Delete; Add Pane gives Ctrl+=, Ctrl++ and
// Ctrl+Shift++.
QList<QKeySequence> keys(FixedCommand id)
{
    const Info &entry = info(id);
    if (entry.first == QKeyCombination())
        return {};
    // The primary form has to come first: install() passes element 0 to the registry, and
    // QAction::shortcut() reports the first of an action's shortcuts.
    QList<QKeySequence> sequences{QKeySequence(entry.first)};
    // A row that repeats its first combination has no second form, and the comparison keeps the
    // same sequence from being listed twice.
    if (entry.second != entry.first)
        sequences.append(QKeySequence(entry.second));
    // "+" is typed with Shift on most layouts, and X11 reports it with Shift still held: the
    // chord the shown "Ctrl++" gives there binds too.
    if (entry.second.key() == Qt::Key_Plus && !(entry.second.keyboardModifiers() & Qt::ShiftModifier))
        sequences.append(QKeySequence(QKeyCombination(entry.second.keyboardModifiers() | Qt::ShiftModifier, Qt::Key_Plus)));
    return sequences;
}

// Safe to repeat: later calls for the same registry return the same action. The new action is
// still disabled, and becomes usable once the registry's handle() gives it a function.
QAction *install(ActionRegistry &registry, FixedCommand id)
{
    // Returning here also leaves the shortcuts and any handler of the existing action as they are.
    if (QAction *existing = registry.fixed(name(id)))
        return existing;
    const QList<QKeySequence> sequences = keys(id);
    // For a command without a key the list is empty, and value(0) then gives an empty sequence
    // where indexing would be out of range.
    QAction *action = registry.addFixed(name(id), title(id), sequences.value(0));
    // addFixed() takes a single key, so this replaces it with the full list.
    // ActionRegistry::fixedHolder() compares against shortcuts(), so the further forms count as
    // taken there too.
    action->setShortcuts(sequences);
    return action;
}

} // namespace Pelk::FixedCommands
