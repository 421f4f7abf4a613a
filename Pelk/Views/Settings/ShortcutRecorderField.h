#pragma once

#include "KeyRecorderButton.h"

#include "Models/Shortcuts/KeyShortcut.h"

#include <functional>
#include <optional>

namespace Pelk {

// The recorder of one command's binding in the Shortcuts pane: shows the binding ("Ctrl+T",
// "Click to record" when unbound) and, while recording, turns the next key press into a
// binding: its character in lower case (the space bar a space) with Ctrl, Shift, Alt and Meta
// as the stored command, shift, option and control bits. One press ends recording: Escape,
// with or without modifiers, and a key that types no character (an arrow, F5) bind nothing; a
// modifier pressed alone is where a chord begins and keeps recording.
class ShortcutRecorderField : public KeyRecorderButton
{
    Q_OBJECT
public:
    using Capture = std::function<void(const KeyShortcut &)>;

    explicit ShortcutRecorderField(Capture onCapture, QWidget *parent = nullptr);

    void setCurrent(const std::optional<KeyShortcut> &current);
    const std::optional<KeyShortcut> &current() const { return m_current; }

    static QString unboundText() { return QStringLiteral("Click to record"); }
    // The binding a key press makes, or nothing for Escape and keys that type no character.
    static std::optional<KeyShortcut> shortcutFor(const QKeyEvent &event);

private:
    Capture m_onCapture;
    std::optional<KeyShortcut> m_current;
};

} // namespace Pelk
