#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Pelk {

// One tag of an item: a name (compared exactly) and a label colour 0 to 7 (0 none, 1 gray,
// 2 green, 3 purple, 4 blue, 5 yellow, 6 red, 7 orange). Its identity is the name.
struct Tag
{
    QString name;
    qint64 colorIndex = 0;

    const QString &id() const { return name; }

    // The stored form: the name, a line feed, the colour clamped to 0..7 in decimal.
    QString encoded() const;
    // The read form: "name\nN" with N a whole number 0..7 gives that colour; any other
    // string is a name without colour.
    static Tag decode(const QString &stored);

    QJsonObject toJson() const;
    static std::optional<Tag> fromJson(const QJsonObject &object); // both keys required

    friend bool operator==(const Tag &, const Tag &) = default;
};

size_t qHash(const Tag &tag, size_t seed = 0);

} // namespace Pelk
