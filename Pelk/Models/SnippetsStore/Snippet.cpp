/*
 * Converts a snippet to and from its JSON object; reading checks every field before a snippet is
 * made, so a caller never gets one half filled.
 */
#include "Snippet.h"

#include "Platform/JsonFile.h"

namespace Pelk {

namespace {

std::optional<QUuid> hyphenatedUuid(const QString &text)
{
    const QUuid uuid = QUuid::fromString(text);
    // fromString also takes braces; the nil UUID is a UUID too, so compare the texts.
    if (text.size() != 36 || uuid.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return uuid;
}

} // namespace

QJsonObject Snippet::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), JsonFile::uuidText(id)},
                       {QStringLiteral("trigger"), trigger},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("note"), note}};
}

std::optional<Snippet> Snippet::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue trigger = object.value(QStringLiteral("trigger"));
    const QJsonValue body = object.value(QStringLiteral("body"));
    const QJsonValue note = object.value(QStringLiteral("note"));
    // A missing key reads as undefined, which is not a string, so this covers absent keys and
    // wrong types alike. Empty strings pass.
    if (!id.isString() || !trigger.isString() || !body.isString() || !note.isString())
        return std::nullopt;
    const std::optional<QUuid> uuid = hyphenatedUuid(id.toString());
    if (!uuid)
        return std::nullopt;
    return Snippet{*uuid, trigger.toString(), body.toString(), note.toString()};
}

} // namespace Pelk
