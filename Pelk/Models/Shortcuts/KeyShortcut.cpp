#include "KeyShortcut.h"

#include "Platform/ChordText.h"

#include <QHashFunctions>

#include <cmath>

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
    if (!key.isString() || !modifiers.isDouble())
        return std::nullopt;
    const double raw = modifiers.toDouble();
    if (raw != std::trunc(raw) || std::abs(raw) > 9007199254740992.0)
        return std::nullopt;
    return KeyShortcut{key.toString(), Modifiers{static_cast<qint64>(raw)}};
}

size_t qHash(const KeyShortcut &shortcut, size_t seed)
{
    return qHashMulti(seed, shortcut.key, shortcut.modifiers.rawValue);
}

} // namespace Pelk
