#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace Pelk {

// Modifier keys as stored: 1 command, 2 shift, 4 option, 8 control. Other bits are kept and
// compared but never shown. On this desktop command is Ctrl, option Alt and control Meta.
struct Modifiers
{
    enum Bit : qint64 { command = 1, shift = 2, option = 4, control = 8 };

    qint64 rawValue = 0;

    bool contains(qint64 bit) const { return (rawValue & bit) == bit; }
    // The modifiers as the user sees them, for example "Ctrl+Shift"; empty for none.
    QString displayString() const;

    friend bool operator==(Modifiers a, Modifiers b) { return a.rawValue == b.rawValue; }
};

// A key plus modifiers. The key is one character, letters in lower case, the space bar a space.
struct KeyShortcut
{
    QString key;
    Modifiers modifiers;

    // For example "Ctrl+Shift+T" for key "t" with modifiers 3, "Ctrl+," for "," with 1.
    QString displayString() const;

    // {"key": ..., "modifiers": ...}
    QJsonObject toJson() const;
    // Nothing when the object lacks either member or a member has the wrong kind.
    static std::optional<KeyShortcut> fromJson(const QJsonValue &value);

    friend bool operator==(const KeyShortcut &a, const KeyShortcut &b)
    {
        return a.key == b.key && a.modifiers == b.modifiers;
    }
};

size_t qHash(const KeyShortcut &shortcut, size_t seed = 0);

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::KeyShortcut)
