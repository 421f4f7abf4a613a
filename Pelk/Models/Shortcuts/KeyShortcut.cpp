/*
 * Gives a key chord its display text, its JSON form and its hash; fromJson reads back what toJson
 * writes.
 */
#include "KeyShortcut.h"

#include "Platform/ChordText.h"
#include "Platform/JsonFile.h"

#include <QHashFunctions>


namespace Pelk {

QString Modifiers::displayString() const
{
    return ChordText::modifiers(rawValue);
}

QString KeyShortcut::displayString() const
{
    return ChordText::chord(modifiers.rawValue, key);
}

QJsonObject KeyShortcut::toJson() const
{
    return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("modifiers"), modifiers.rawValue}};
}

std::optional<KeyShortcut> KeyShortcut::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue key = object.value(QStringLiteral("key"));
    const QJsonValue modifiers = object.value(QStringLiteral("modifiers"));
    const std::optional<qint64> raw = JsonFile::wholeNumber(modifiers);
    // A missing member reads as undefined, which is no string, so it is refused like one of the
    // wrong kind.
    if (!key.isString() || !raw)
        return std::nullopt;
    return KeyShortcut{key.toString(), Modifiers{*raw}};
}

size_t qHash(const KeyShortcut &shortcut, size_t seed)
{
    // Covers the same two fields as operator==, so equal shortcuts hash alike; a field added to
    // one belongs in the other.
    return qHashMulti(seed, shortcut.key, shortcut.modifiers.rawValue);
}

} // namespace Pelk
