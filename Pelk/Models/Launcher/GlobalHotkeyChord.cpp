/*
 * Turns a hot key chord from one form into another: the key press Qt reports, the stored
 * "modifiers:code" text, the label shown to the user and the X11 key symbol. The key table joins
 * them: a press is first given a name, the name finds the stored code, and the code later finds
 * the name or symbol again. A name spelled differently in the table and in the Qt translation
 * would therefore make that key impossible to record. Reading a stored chord falls back to the
 * role's default when its text can't be parsed.
 */
#include "GlobalHotkeyChord.h"

#include "Platform/ChordText.h"
#include "Platform/UserDefaults.h"

#include <QKeyEvent>
#include <QStringList>

namespace Pelk {

namespace {

struct KeyName
{
    // Zero is a real code (the A key), so it can't stand for "no key"; the lookups return an empty
    // optional instead.
    quint32 code;
    const char *name;
    // For a key that types a character this is the unshifted one's code: "A" holds 0x61, the
    // lowercase letter.
    quint32 xKeysym; // the X11 key symbol of the same key
};

// The stored key codes of the keys a hot key is made with (the US layout's positions), with
// their names and the X11 key symbols they are grabbed as: the one mapping of stored keys.
constexpr KeyName keyNames[] = {
    {0, "A", 0x61}, {1, "S", 0x73}, {2, "D", 0x64}, {3, "F", 0x66}, {4, "H", 0x68}, {5, "G", 0x67}, {6, "Z", 0x7a}, {7, "X", 0x78}, {8, "C", 0x63}, {9, "V", 0x76},
    {11, "B", 0x62}, {12, "Q", 0x71}, {13, "W", 0x77}, {14, "E", 0x65}, {15, "R", 0x72}, {16, "Y", 0x79}, {17, "T", 0x74}, {18, "1", 0x31}, {19, "2", 0x32},
    {20, "3", 0x33}, {21, "4", 0x34}, {22, "6", 0x36}, {23, "5", 0x35}, {24, "=", 0x3d}, {25, "9", 0x39}, {26, "7", 0x37}, {27, "-", 0x2d}, {28, "8", 0x38},
    {29, "0", 0x30}, {30, "]", 0x5d}, {31, "O", 0x6f}, {32, "U", 0x75}, {33, "[", 0x5b}, {34, "I", 0x69}, {35, "P", 0x70}, {36, "Return", 0xff0d},
    {37, "L", 0x6c}, {38, "J", 0x6a}, {39, "'", 0x27}, {40, "K", 0x6b}, {41, ";", 0x3b}, {42, "\\", 0x5c}, {43, ",", 0x2c}, {44, "/", 0x2f}, {45, "N", 0x6e},
    {46, "M", 0x6d}, {47, ".", 0x2e}, {48, "Tab", 0xff09}, {49, "Space", 0x20}, {50, "`", 0x60}, {51, "Backspace", 0xff08}, {53, "Esc", 0xff1b},
    {96, "F5", 0xffc2}, {97, "F6", 0xffc3}, {98, "F7", 0xffc4}, {99, "F3", 0xffc0}, {100, "F8", 0xffc5}, {101, "F9", 0xffc6}, {103, "F11", 0xffc8},
    {109, "F10", 0xffc7}, {111, "F12", 0xffc9}, {118, "F4", 0xffc1}, {120, "F2", 0xffbf}, {122, "F1", 0xffbe}, {123, "Left", 0xff51}, {124, "Right", 0xff53},
    {125, "Down", 0xff54}, {126, "Up", 0xff52}, {115, "Home", 0xff50}, {116, "PgUp", 0xff55}, {119, "End", 0xff57},
    {121, "PgDown", 0xff56},
};

// The names of the keys Qt reports by a code of its own, as the table above writes them.
QString specialKeyName(int qtKey)
{
    // Qt numbers the function keys in sequence, so Key_F5 gives 5 and the name "F5".
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return QStringLiteral("F%1").arg(qtKey - Qt::Key_F1 + 1);
    switch (qtKey) {
    case Qt::Key_Space: return QStringLiteral("Space");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("Return");
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; both are the same physical key.
    case Qt::Key_Backtab: return QStringLiteral("Tab");
    case Qt::Key_Backspace: return QStringLiteral("Backspace");
    case Qt::Key_Escape: return QStringLiteral("Esc");
    case Qt::Key_Left: return QStringLiteral("Left");
    case Qt::Key_Right: return QStringLiteral("Right");
    case Qt::Key_Up: return QStringLiteral("Up");
    case Qt::Key_Down: return QStringLiteral("Down");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_PageUp: return QStringLiteral("PgUp");
    case Qt::Key_PageDown: return QStringLiteral("PgDown");
    // An empty name tells keyCodeFor to try the key as a printable character.
    default: return {};
    }
}

// Qt names a key pressed with Shift by the symbol it types; the US layout's key of each.
QChar unshifted(QChar symbol)
{
    // The two strings are paired by position and must stay equally long: "{" is found at 12, where
    // the other holds "[".
    static const QString shifted = QStringLiteral("!@#$%^&*()_+{}|:\"<>?~");
    static const QString base = QStringLiteral("1234567890-=[]\\;',./`");
    const qsizetype at = shifted.indexOf(symbol);
    return at >= 0 ? base.at(at) : symbol;
}

std::optional<quint32> parseNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Digits are checked one by one because toULongLong would also accept surrounding spaces and a
    // leading plus sign.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    // 4294967295 still fits the 32-bit result; 4294967296 is refused rather than cut down to 0.
    if (!ok || value > 0xffffffffULL)
        return std::nullopt;
    return quint32(value);
}

} // namespace

std::optional<GlobalHotkeyChord> GlobalHotkeyChord::parse(const QString &text)
{
    // Empty pieces are dropped: "768::49" and ":768:49" read as "768:49".
    const QStringList parts = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<quint32> modifiers = parseNumber(parts[0]);
    const std::optional<quint32> keyCode = parseNumber(parts[1]);
    if (!modifiers || !keyCode)
        return std::nullopt;
    return GlobalHotkeyChord{*modifiers, *keyCode};
}

std::optional<quint32> GlobalHotkeyChord::keyCodeFor(int qtKey)
{
    QString name = specialKeyName(qtKey);
    // Qt's codes in this range equal the ASCII characters. Shift+1 arrives as "!" (0x21), becomes
    // "1" and finds code 18.
    if (name.isEmpty() && qtKey > 0x20 && qtKey < 0x7f)
        name = unshifted(QChar(qtKey)).toUpper();
    if (name.isEmpty())
        return std::nullopt;
    for (const KeyName &key : keyNames) {
        if (name == QLatin1String(key.name))
            return key.code;
    }
    return std::nullopt;
}

// Gives none for a key outside the table, which includes a modifier pressed alone.
// Ctrl+Shift+Space yields the launcher's default chord.
std::optional<GlobalHotkeyChord> GlobalHotkeyChord::fromKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const std::optional<quint32> code = keyCodeFor(qtKey);
    if (!code)
        return std::nullopt;
    quint32 mask = 0;
    // Ctrl sets the command mask, while the control mask stands for Meta.
    if (modifiers & Qt::ControlModifier)
        mask |= commandMask;
    if (modifiers & Qt::ShiftModifier)
        mask |= shiftMask;
    if (modifiers & Qt::AltModifier)
        mask |= optionMask;
    if (modifiers & Qt::MetaModifier)
        mask |= controlMask;
    const GlobalHotkeyChord chord{mask, *code};
    // A chord without modifiers, or with Shift alone on a typing key, would take ordinary typing
    // away from other programs. So F5 and Shift+A are refused, but Shift+F5 and Shift+Left pass.
    if (mask == 0 || (mask == shiftMask && !chord.isFunctionOrNavigationKey()))
        return std::nullopt;
    return chord;
}

// A keypad digit gives the same chord as the digit row: both 5 keys have code 23.
std::optional<GlobalHotkeyChord> GlobalHotkeyChord::from(const QKeyEvent &event)
{
    return fromKey(event.key(), event.modifiers() & ~Qt::KeypadModifier);
}

bool GlobalHotkeyChord::isFunctionOrNavigationKey() const
{
    static const QStringList navigation{QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Up"),
                                        QStringLiteral("Down"), QStringLiteral("Home"), QStringLiteral("End"),
                                        QStringLiteral("PgUp"), QStringLiteral("PgDown")};
    const QString name = keyName();
    if (navigation.contains(name))
        return true;
    // Keeps out the letter F, whose name starts like those of the function keys.
    if (name.size() < 2 || !name.startsWith(QLatin1Char('F')))
        return false;
    bool isNumber = false;
    name.mid(1).toInt(&isNumber);
    return isNumber;
}

// Code 49 is Space in the table, so the roles differ only in command against control.
GlobalHotkeyChord GlobalHotkeyChord::defaultChord(Role role)
{
    return role == Role::launcher ? GlobalHotkeyChord{commandMask | shiftMask, 49}
                                  : GlobalHotkeyChord{controlMask | shiftMask, 49};
}

// These strings name saved settings: changing one leaves earlier choices unread, and the disabled
// key built from it changes too.
QString GlobalHotkeyChord::defaultsKey(Role role)
{
    return role == Role::launcher ? QStringLiteral("globalLauncherHotkey") : QStringLiteral("globalWindowHotkey");
}

QString GlobalHotkeyChord::disabledDefaultsKey(Role role)
{
    return defaultsKey(role) + QStringLiteral("Disabled");
}

// Missing or malformed text gives the default. The disabled setting isn't consulted here, so a
// caller has to read it separately.
GlobalHotkeyChord GlobalHotkeyChord::stored(Role role)
{
    const QString text = UserDefaults::standard().stringValue(defaultsKey(role));
    return parse(text).value_or(defaultChord(role));
}

// Renumbers the masks for ChordText: command 1, Shift 2, option 4, control 8. The launcher's
// default gives 1 + 2 = 3.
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
    // A stored code can be any 32-bit number, so one outside the table still gets a label, such as
    // "Key 200".
    return QStringLiteral("Key %1").arg(keyCode);
}

// None for a code outside the table: such a chord can be shown but has no symbol to grab.
std::optional<quint32> GlobalHotkeyChord::xKeysym() const
{
    for (const KeyName &key : keyNames) {
        if (key.code == keyCode)
            return key.xKeysym;
    }
    return std::nullopt;
}

QString GlobalHotkeyChord::displayText() const
{
    return ChordText::chord(shortcutModifierBits(), keyName());
}

} // namespace Pelk
