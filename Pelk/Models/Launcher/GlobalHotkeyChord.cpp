#include "GlobalHotkeyChord.h"

#include "Platform/ChordText.h"
#include "Platform/UserDefaults.h"

#include <QStringList>

namespace Pelk {

namespace {

struct KeyName
{
    quint32 code;
    const char *name;
};

// The stored key codes of the keys a hot key is made with (the US layout's positions).
constexpr KeyName keyNames[] = {
    {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {4, "H"}, {5, "G"}, {6, "Z"}, {7, "X"}, {8, "C"}, {9, "V"},
    {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"}, {18, "1"}, {19, "2"},
    {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {24, "="}, {25, "9"}, {26, "7"}, {27, "-"}, {28, "8"},
    {29, "0"}, {30, "]"}, {31, "O"}, {32, "U"}, {33, "["}, {34, "I"}, {35, "P"}, {36, "Return"},
    {37, "L"}, {38, "J"}, {39, "'"}, {40, "K"}, {41, ";"}, {42, "\\"}, {43, ","}, {44, "/"}, {45, "N"},
    {46, "M"}, {47, "."}, {48, "Tab"}, {49, "Space"}, {50, "`"}, {51, "Backspace"}, {53, "Esc"},
    {96, "F5"}, {97, "F6"}, {98, "F7"}, {99, "F3"}, {100, "F8"}, {101, "F9"}, {103, "F11"},
    {109, "F10"}, {111, "F12"}, {118, "F4"}, {120, "F2"}, {122, "F1"}, {123, "Left"}, {124, "Right"},
    {125, "Down"}, {126, "Up"},
};

std::optional<quint32> parseNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || value > 0xffffffffULL)
        return std::nullopt;
    return quint32(value);
}

} // namespace

std::optional<GlobalHotkeyChord> GlobalHotkeyChord::parse(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<quint32> modifiers = parseNumber(parts[0]);
    const std::optional<quint32> keyCode = parseNumber(parts[1]);
    if (!modifiers || !keyCode)
        return std::nullopt;
    return GlobalHotkeyChord{*modifiers, *keyCode};
}

GlobalHotkeyChord GlobalHotkeyChord::defaultChord(Role role)
{
    return role == Role::launcher ? GlobalHotkeyChord{commandMask | shiftMask, 49}
                                  : GlobalHotkeyChord{controlMask | shiftMask, 49};
}

QString GlobalHotkeyChord::defaultsKey(Role role)
{
    return role == Role::launcher ? QStringLiteral("globalLauncherHotkey") : QStringLiteral("globalWindowHotkey");
}

QString GlobalHotkeyChord::disabledDefaultsKey(Role role)
{
    return defaultsKey(role) + QStringLiteral("Disabled");
}

GlobalHotkeyChord GlobalHotkeyChord::stored(Role role)
{
    const QString text = UserDefaults::standard().stringValue(defaultsKey(role));
    return parse(text).value_or(defaultChord(role));
}

qint64 GlobalHotkeyChord::shortcutModifierBits() const
{
    qint64 bits = 0;
    if (modifiers & commandMask)
        bits |= 1;
    if (modifiers & shiftMask)
        bits |= 2;
    if (modifiers & optionMask)
        bits |= 4;
    if (modifiers & controlMask)
        bits |= 8;
    return bits;
}

QString GlobalHotkeyChord::keyName() const
{
    for (const KeyName &key : keyNames) {
        if (key.code == keyCode)
            return QString::fromLatin1(key.name);
    }
    return QStringLiteral("Key %1").arg(keyCode);
}

QString GlobalHotkeyChord::displayText() const
{
    return ChordText::chord(shortcutModifierBits(), keyName());
}

} // namespace Pelk
