/*
 * Converts a tag to and from its stored string and its JSON object. Reading a stored string cannot
 * fail, as a suffix that is no colour stays in the name, while reading JSON gives nothing when a
 * key has the wrong type.
 */
#include "Tag.h"

#include "Platform/JsonFile.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace Pelk {

QString Tag::encoded() const
{
    return name + QLatin1Char('\n') + QString::number(std::clamp<qint64>(colorIndex, 0, 7));
}

Tag Tag::decode(const QString &stored)
{
    // The last line feed is the separator, so a name may hold line feeds itself: "a\nb\n3" is the
    // name "a\nb" with colour 3.
    const qsizetype newline = stored.lastIndexOf(QLatin1Char('\n'));
    if (newline < 0)
        return {stored, 0};
    QStringView suffix = QStringView(stored).mid(newline + 1);
    // An optional sign, then decimal digits only.
    QStringView digits = suffix;
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-')))
        digits = digits.mid(1);
    // toLongLong alone would also accept white space around the number.
    const bool allDigits = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    bool ok = false;
    const qint64 value = allDigits ? suffix.toLongLong(&ok) : 0;
    // ok is also false on overflow. "Red\n9" keeps all five characters as its name, with colour 0.
    if (!ok || value < 0 || value > 7)
        return {stored, 0};
    return {stored.left(newline), value};
}

QJsonObject Tag::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("colorIndex"), colorIndex}};
}

std::optional<Tag> Tag::fromJson(const QJsonObject &object)
{
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue color = object.value(QStringLiteral("colorIndex"));
    const std::optional<qint64> number = JsonFile::wholeNumber(color);
    if (!name.isString() || !number)
        return std::nullopt;
    return Tag{name.toString(), *number};
}

size_t qHash(const Tag &tag, size_t seed)
{
    return qHashMulti(seed, tag.name, tag.colorIndex);
}

} // namespace Pelk
