#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

#include <optional>

namespace Pelk {

// A system-wide hot key as the user defaults store it: "<modifiers>:<keyCode>", two decimal
// unsigned 32-bit numbers, the modifier mask in the stored bits (command 256, shift 512,
// option 2048, control 4096) and the stored virtual key code (49 is the space bar).
struct GlobalHotkeyChord
{
    quint32 modifiers = 0;
    quint32 keyCode = 0;

    static constexpr quint32 commandMask = 256;
    static constexpr quint32 shiftMask = 512;
    static constexpr quint32 optionMask = 2048;
    static constexpr quint32 controlMask = 4096;

    // Anything but two numbers between colons (empty pieces dropped) gives nothing.
    static std::optional<GlobalHotkeyChord> parse(const QString &text);

    // The two hot keys: the launcher's (default command-shift-space, "768:49") and the main
    // window's (default control-shift-space, "4608:49"); their user-default keys.
    enum class Role { launcher, window };
    static GlobalHotkeyChord defaultChord(Role role);
    static QString defaultsKey(Role role);         // "globalLauncherHotkey", "globalWindowHotkey"
    static QString disabledDefaultsKey(Role role); // the same followed by "Disabled"
    // The chord the user defaults hold for the role, or its default when the text is missing,
    // empty or does not parse.
    static GlobalHotkeyChord stored(Role role);

    // The chord a key press makes (Ctrl is command, Alt option, Meta control, Shift shift), or
    // nothing while it could not serve as a system-wide hot key: a key without a stored code
    // here, no modifier at all, or Shift as the only modifier of a key that is neither a
    // function key nor a navigation key (a grab of Shift+A would swallow every capital A).
    static std::optional<GlobalHotkeyChord> fromKey(int qtKey, Qt::KeyboardModifiers modifiers);
    // The same for a recorded key press; the keypad flag is no modifier.
    static std::optional<GlobalHotkeyChord> from(const QKeyEvent &event);
    // The stored code of a key (US layout positions; a shifted symbol is its key's code).
    static std::optional<quint32> keyCodeFor(int qtKey);
    // F1 to F12, the arrows, Home, End, Page Up and Page Down.
    bool isFunctionOrNavigationKey() const;

    // The modifiers in the bits of stored shortcuts (1 command, 2 shift, 4 option, 8 control).
    qint64 shortcutModifierBits() const;
    // The key's name ("Space", "K", "F5"); "Key 93" for a code without a name here.
    QString keyName() const;
    // The X11 key symbol of the key; nothing for a code the table does not know.
    std::optional<quint32> xKeysym() const;
    // As this desktop writes chords: "Ctrl+Shift+Space".
    QString displayText() const;

    friend bool operator==(const GlobalHotkeyChord &, const GlobalHotkeyChord &) = default;
};

} // namespace Pelk
