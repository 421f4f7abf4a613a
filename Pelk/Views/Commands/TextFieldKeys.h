#pragma once

#include <QObject>

class QCoreApplication;
class QKeyEvent;
class QWidget;

namespace Pelk {

// A key belongs to the text field that has the focus before any window command sees it.
//
// The window's commands are window-wide actions; without this, Ctrl+Backspace in the address
// bar (the field's delete-word key) would trash the selected files, and Ctrl+Up would leave
// the folder of an item being renamed. One filter on the application looks at every
// ShortcutOverride (the question Qt asks the focused widget before it runs a shortcut) and,
// when the focus is an editable text field (a line edit, a text edit, a spin box, an editable
// combo box, in the window or in a sheet), claims the key for it:
// - every key without Ctrl or Meta that is not Escape or Tab (typing, Backspace, Delete, the
//   arrows, Home and End, F-keys),
// - every key with Ctrl or Meta (the line edit's editing keys, and the window's commands,
//   which must not act while the user types),
// so no window command runs while a field has the focus. Left to the window: Escape (each
// field's owner decides what it closes), Tab (focus moves), chords of Alt alone (menu
// mnemonics) and Quit's Ctrl+Q, which quits from every field as from every window. A read-only field claims only the standard keys it answers (copy, select all,
// moves).
//
// A field that leaves the window its commands (the launcher's, and the terminal's command
// line, whose own claims and panel keep the shell's chords and let the window's others
// through while a shell listens) claims only what edits its text: typing, the cursor and deletion keys with any modifiers, and the standard
// editing chords (clipboard, undo, select all, word and line deletion). Any other chord with
// Ctrl or Meta goes on to the field's own ShortcutOverride handling and then to the window, and
// so does the command palette's key even where it is an editing chord too (Ctrl+K deletes to
// the end of a line on this desktop): the palette is to be a chord away wherever the window's
// keys work.
class TextFieldKeys : public QObject
{
    Q_OBJECT
public:
    // Adds the text fields' stage to the application's key router (again is a no-op).
    static void install(QCoreApplication *application);

    static bool isTextField(const QObject *object);
    static bool isEditable(const QWidget *field);
    // Marks field as one that claims only its editing keys (see above).
    static void leaveWindowCommands(QWidget *field);
    // A key that edits or moves in a line of text: the cursor and deletion keys with any
    // modifiers, or one of the standard editing chords.
    static bool isEditingKey(const QKeyEvent *event);
    // Whether field claims the key of event (a ShortcutOverride or a key press).
    static bool claims(const QWidget *field, const QKeyEvent *event);

private:
    explicit TextFieldKeys(QObject *parent);
    static bool take(QObject *receiver, QKeyEvent *key);
};

} // namespace Pelk
