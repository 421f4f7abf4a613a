/*
 * Turns a smart folder into a JSON object and back. Reading checks the id, name and icon before it
 * parses the query, and each failed check throws the same SearchQueryError, so a caller needs one
 * handler.
 */
#include "SmartFolder.h"

#include "Platform/JsonFile.h"

namespace Pelk {

QJsonObject SmartFolder::toJson() const
{
    QJsonObject object;
    // Without an icon the key is left out, which fromJson() reads back as none.
    if (icon)
        object.insert(QStringLiteral("icon"), *icon);
    object.insert(QStringLiteral("id"), JsonFile::uuidText(id));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("query"), query.toJson());
    return object;
}

SmartFolder SmartFolder::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        throw SearchQueryError(QStringLiteral("a smart folder is not an object"));
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue icon = object.value(QStringLiteral("icon"));
    if (!id.isString() || !name.isString())
        throw SearchQueryError(QStringLiteral("a smart folder lacks its \"id\" or \"name\""));
    // The standard 36-character form, in either letter case.
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    // The braced form also parses but has 38 characters, so the length check refuses it; text that
    // does not parse gives a null UUID.
    if (idText.size() != 36 || uuid.isNull())
        throw SearchQueryError(QStringLiteral("\"id\" is not a UUID"));
    if (!icon.isUndefined() && !icon.isNull() && !icon.isString())
        throw SearchQueryError(QStringLiteral("\"icon\" is not a string"));
    // Only absence is refused here; a null or mistyped query goes on to SearchQuery::fromJson().
    if (!object.contains(QStringLiteral("query")))
        throw SearchQueryError(QStringLiteral("a smart folder lacks its \"query\""));
    SmartFolder folder;
    folder.id = uuid;
    folder.name = name.toString();
    folder.query = SearchQuery::fromJson(object.value(QStringLiteral("query")));
    if (icon.isString())
        folder.icon = icon.toString();
    return folder;
}

} // namespace Pelk
