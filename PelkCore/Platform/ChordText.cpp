/*
 * Builds the text of a keyboard shortcut by joining the names of the set modifier bits and then
 * the key's name, with plus signs between them.
 */
#include "ChordText.h"

#include <QStringList>

namespace Pelk::ChordText {

namespace {
constexpr qint64 commandBit = 1;
constexpr qint64 shiftBit = 2;
constexpr qint64 optionBit = 4;
constexpr qint64 controlBit = 8;
} // namespace

QString modifiers(qint64 modifierBits)
{
    QStringList parts;
    // The tests follow the order shown, not the bit values: 6 (2 + 4) gives "Alt+Shift".
    if (modifierBits & commandBit)
        parts << QStringLiteral("Ctrl");
    if (modifierBits & optionBit)
        parts << QStringLiteral("Alt");
    if (modifierBits & shiftBit)
        parts << QStringLiteral("Shift");
    if (modifierBits & controlBit)
        parts << QStringLiteral("Meta");
    return parts.join(QLatin1Char('+'));
}

QString key(const QString &key)
{
    if (key == QLatin1String(" "))
        return QStringLiteral("Space");
    // A longer text is already a key's name ("Return", "F5", "Left").
    return key.size() == 1 ? key.toUpper() : key;
}

QString chord(qint64 modifierBits, const QString &keyText)
{
    const QString mods = modifiers(modifierBits);
    const QString name = key(keyText);
    // Without modifiers the key stands alone, so no leading "+" appears.
    return mods.isEmpty() ? name : mods + QLatin1Char('+') + name;
}

} // namespace Pelk::ChordText
