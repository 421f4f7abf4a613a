#pragma once

#include "SearchQuery.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace Pelk {

// A saved search: its identity, the name shown, the query and an optional symbol name.
struct SmartFolder
{
    QUuid id;
    QString name;
    SearchQuery query;
    std::optional<QString> icon;

    // "id" (upper-case UUID text), "name", "query" and "icon" when there is one.
    QJsonObject toJson() const;
    // Strict: a missing or mistyped required key, or a query that does not read, throws
    // SearchQueryError; a missing or null "icon" reads as none; other keys are ignored.
    static SmartFolder fromJson(const QJsonValue &value);

    friend bool operator==(const SmartFolder &, const SmartFolder &) = default;
};

} // namespace Pelk
