#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace Pelk {

// One item the application asked to move to the Trash, as the trash log keeps it. The field
// names are the keys of its object in trash_log.json.
struct TrashRecord
{
    QUuid id;
    QString originalPath;           // the item's absolute path when it was recorded, in FileNameCodec's form
    QString displayName;            // its name then
    QDateTime trashedAt;            // the moment of recording
    std::optional<qint64> sizeBytes; // absent when no size could be read (a folder, say)
    // Where the Trash keeps this item (<trash>/files/<name>), in FileNameCodec's form: with
    // several items of one path in the Trash, the name tells this one. Absent in records made
    // before the move (record()) and in logs written before it was kept.
    std::optional<QString> trashedPath;

    friend bool operator==(const TrashRecord &, const TrashRecord &) = default;

    // The stored form: upper-case UUID, seconds since 2001-01-01 UTC, no sizeBytes or
    // trashedPath when absent, the paths as StoredPath writes them (a name that is not UTF-8
    // keeps its bytes).
    QJsonObject toJson() const;
    // Nothing when a required key is missing or of the wrong type.
    static std::optional<TrashRecord> fromJson(const QJsonObject &object);
};

} // namespace Pelk
