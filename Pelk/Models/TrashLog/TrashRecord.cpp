/*
 * Converts a trash log record to a JSON object and back. toJson leaves a key out when its optional
 * value is absent, and fromJson reads a missing optional key as absent, so both sides agree on
 * what absence means. Malformed data gives up the whole record, never just a field.
 */
#include "TrashRecord.h"

#include "Platform/JsonFile.h"
#include "Platform/StoredPath.h"

namespace Pelk {

QJsonObject TrashRecord::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), JsonFile::uuidText(id));
    object.insert(QStringLiteral("originalPath"), StoredPath::text(originalPath));
    object.insert(QStringLiteral("displayName"), displayName);
    object.insert(QStringLiteral("trashedAt"), JsonFile::toReferenceSeconds(trashedAt));
    // Tests whether a size is held, not whether it is nonzero: a size of 0 is written as 0.
    if (sizeBytes)
        object.insert(QStringLiteral("sizeBytes"), *sizeBytes);
    if (trashedPath)
        object.insert(QStringLiteral("trashedPath"), StoredPath::text(*trashedPath));
    return object;
}

std::optional<TrashRecord> TrashRecord::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue path = object.value(QStringLiteral("originalPath"));
    const QJsonValue name = object.value(QStringLiteral("displayName"));
    const QJsonValue when = object.value(QStringLiteral("trashedAt"));
    if (!id.isString() || !path.isString() || !name.isString() || !when.isDouble())
        return std::nullopt;
    TrashRecord record;
    record.id = QUuid::fromString(id.toString());
    // QUuid::fromString reports text it cannot read as a null UUID, so this catches a malformed
    // id.
    if (record.id.isNull())
        return std::nullopt;
    record.originalPath = StoredPath::path(path.toString());
    record.displayName = name.toString();
    record.trashedAt = JsonFile::fromReferenceSeconds(when.toDouble());
    if (object.contains(QStringLiteral("sizeBytes"))) {
        record.sizeBytes = JsonFile::wholeNumber(object.value(QStringLiteral("sizeBytes")));
        if (!record.sizeBytes)
            return std::nullopt;
    }
    // A key that is present with another type, null included, refuses the record. Read as absent,
    // it would pass for an older record and be matched by size and time instead.
    if (object.contains(QStringLiteral("trashedPath"))) {
        const QJsonValue trashed = object.value(QStringLiteral("trashedPath"));
        if (!trashed.isString())
            return std::nullopt;
        record.trashedPath = StoredPath::path(trashed.toString());
    }
    return record;
}

} // namespace Pelk
