/*
 * Decides for each ShortcutOverride whether the text field it is meant for keeps the key or the
 * window's shortcuts may have it. install puts one instance at the key router's text-field stage;
 * take checks the event and its receiver and asks claims, and accepting the event is what holds
 * the shortcut back. claims sorts out the exceptions in a fixed order: disabled fields, keys left
 * to the window, read-only fields, then fields marked by leaveWindowCommands. The mark is a
 * dynamic property on the field, so the filter itself holds no state.
 */
#include "TextFieldKeys.h"

#include "ActionRegistry.h"
#include "FixedCommands.h"
#include "KeyRouter.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace Pelk {

namespace {

// Either of these makes a key a command chord. Shift is left out because it belongs to typing, and
// Alt is judged separately in claims.
constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::MetaModifier;
// Name of the dynamic property that leaveWindowCommands sets; on a field without it the property
// reads as false.
constexpr char leavesWindowCommands[] = "pelkLeavesWindowCommands";

// The standard keys a read-only field still answers: copying and moving around its text.
bool isReadingKey(const QKeyEvent *event)
{
    static const QKeySequence::StandardKey reading[] = {
        QKeySequence::Copy,          QKeySequence::SelectAll,        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord, QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
    };
    for (QKeySequence::StandardKey key : reading) {
        if (event->matches(key))
            return true;
    }
    return false;
}

// Any of the platform's standard editing keys (Alt+Backspace undoes on some layouts).
bool isStandardKey(const QKeyEvent *event)
{
    // Walks the whole enum through Qt's meta-object, so there is no list to keep up. UnknownKey is
    // skipped because it stands for no key.
    const QMetaEnum keys = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        const auto standard = QKeySequence::StandardKey(keys.value(i));
        if (standard != QKeySequence::UnknownKey && event->matches(standard))
            return true;
    }
    return false;
}

// The standard chords that change a text or its selection (beyond the reading keys).
bool isChangingKey(const QKeyEvent *event)
{
    // Kept apart from the reading keys because a read-only field must not claim these: Cut over
    // such a field goes on to the window.
    static const QKeySequence::StandardKey changing[] = {
        QKeySequence::Cut,          QKeySequence::Paste,          QKeySequence::Undo,
        QKeySequence::Redo,         QKeySequence::Deselect,       QKeySequence::Delete,
        QKeySequence::Backspace,    QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
    };
    for (QKeySequence::StandardKey key : changing) {
        if (event->matches(key))
            return true;
    }
    return false;
}

// Quit's chord, which every field leaves its window: Ctrl+Q quits from wherever the keys are.
bool isQuitKey(const QKeyEvent *event)
{
    // The keypad flag tells only where a key sits and would spoil the comparison. The other
    // modifiers stay, so Ctrl+Shift+Q does not pass for Ctrl+Q.
    const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
    for (const QKeySequence &key : FixedCommands::keys(FixedCommand::quit)) {
        // One event can match only a binding of a single chord; a sequence of several is skipped.
        if (key.count() == 1 && key[0] == pressed)
            return true;
    }
    return false;
}

} // namespace

TextFieldKeys::TextFieldKeys(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("pelkTextFieldKeys"));
}

void TextFieldKeys::install(QCoreApplication *application)
{
    // The filter is a direct child of the application, and finding that child is how a second call
    // knows there is nothing left to do.
    if (!application || application->findChild<TextFieldKeys *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    KeyRouter::of(application).add(KeyRouter::Stage::textField, new TextFieldKeys(application), &TextFieldKeys::take);
}

bool TextFieldKeys::isTextField(const QObject *object)
{
    // take relies on this test: a true result means the object is a widget, which its static_cast
    // needs.
    if (!object || !object->isWidgetType())
        return false;
    if (qobject_cast<const QLineEdit *>(object) || qobject_cast<const QTextEdit *>(object)
        || qobject_cast<const QPlainTextEdit *>(object) || qobject_cast<const QAbstractSpinBox *>(object))
        return true;
    // A combo box counts only while its text can be typed. This is asked afresh for each key, so a
    // change of the setting counts from the next one.
    const auto *combo = qobject_cast<const QComboBox *>(object);
    return combo && combo->isEditable();
}

bool TextFieldKeys::isEditable(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(field))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(field))
        return !spin->isReadOnly();
    // Of the text fields only combo boxes get this far, and isTextField has the editable check for
    // them built in. Null and other widgets give false.
    return isTextField(field);
}

void TextFieldKeys::leaveWindowCommands(QWidget *field)
{
    field->setProperty(leavesWindowCommands, true);
}

bool TextFieldKeys::isEditingKey(const QKeyEvent *event)
{
    // For these keys the modifiers do not matter: Ctrl+Left and Shift+Delete count like the plain
    // keys. A letter counts only as part of a standard chord, so a plain A is not an editing key.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Insert: return true;
    default: return isReadingKey(event) || isChangingKey(event);
    }
}

bool TextFieldKeys::claims(const QWidget *field, const QKeyEvent *event)
{
    if (!isTextField(field) || !field->isEnabled())
        return false;
    const int key = event->key();
    // Tested before the field's own kind is looked at, so Escape, Tab and Quit pass read-only,
    // editable and marked fields alike. A key of 0 or Key_unknown names nothing the field could
    // answer.
    if (key == 0 || key == Qt::Key_unknown || key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab
        || isQuitKey(event))
        return false;
    if (!isEditable(field))
        return isReadingKey(event);
    // Without the keypad flag, a keypad digit is judged like the same digit in the main block.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((modifiers & commandModifiers) && field->property(leavesWindowCommands).toBool()) {
        // The palette's key (Ctrl+K, which this desktop also makes delete-to-end) is the
        // window's: the one command meant to be a chord away wherever the window's keys work.
        if (ActionRegistry::isBound(field, CommandID::openCommandPalette, event))
            return false;
        // In a marked field Ctrl+Left is claimed as a cursor key, while Ctrl+1 is no editing chord
        // and is left alone. Keys without Ctrl or Meta never enter this branch.
        return isEditingKey(event);
    }
    // Alt alone opens menus by their mnemonics; everything else is the field's.
    return (modifiers & commandModifiers) || !(modifiers & Qt::AltModifier) || isStandardKey(event);
}

bool TextFieldKeys::take(QObject *receiver, QKeyEvent *key)
{
    // Of the events one stroke brings, only the override is judged here; the key press itself is
    // let through.
    if (key->type() != QEvent::ShortcutOverride || !isTextField(receiver))
        return false;
    if (!claims(static_cast<QWidget *>(receiver), key))
        return false;
    // Accepted: no shortcut runs, and the key press that follows goes to the field.
    key->accept();
    return true;
}

} // namespace Pelk
