#include "ShortcutRecorderField.h"

#include <QKeyEvent>

namespace Pelk {

ShortcutRecorderField::ShortcutRecorderField(Capture onCapture, QWidget *parent)
    : KeyRecorderButton(parent), m_onCapture(std::move(onCapture))
{
    setMinimumLabelWidth(100);
    setIdleText(unboundText());
    setKeyHandler([this](const QKeyEvent &event) {
        if (const std::optional<KeyShortcut> shortcut = shortcutFor(event); shortcut && m_onCapture)
            m_onCapture(*shortcut);
        return Outcome::stop;
    });
}

void ShortcutRecorderField::setCurrent(const std::optional<KeyShortcut> &current)
{
    m_current = current;
    setIdleText(current ? current->displayString() : unboundText());
}

std::optional<KeyShortcut> ShortcutRecorderField::shortcutFor(const QKeyEvent &event)
{
    const int key = event.key();
    // Qt names a printable key by its character's code point (upper case for letters); every
    // other key has a code of its own above the character range.
    if (key == Qt::Key_Escape || key < Qt::Key_Space || key >= Qt::Key_Escape || key > 0xffff)
        return std::nullopt;
    qint64 bits = 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ControlModifier)
        bits |= Modifiers::command;
    if (modifiers & Qt::ShiftModifier)
        bits |= Modifiers::shift;
    if (modifiers & Qt::AltModifier)
        bits |= Modifiers::option;
    if (modifiers & Qt::MetaModifier)
        bits |= Modifiers::control;
    return KeyShortcut{QString(QChar(char16_t(key))).toLower(), Modifiers{bits}};
}

} // namespace Pelk
