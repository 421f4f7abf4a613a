/*
 * Carries dragged tabs, panes and SSH hosts through mime data as small JSON objects and reads them
 * back. On the way out, mimeData() stores the result of toJson() under the payload's own type and,
 * for tabs and hosts, adds a standard format for other targets. On the way in, the bytes of that
 * type are fetched, parsed and checked member by member. Any failure on the reading side ends as
 * an empty optional, with no partly filled payload. The hash functions let payloads serve as keys
 * in Qt's hash containers.
 */
#include "DragPayloads.h"

#include "Platform/JsonFile.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace Pelk {

// Mixes the same three fields that operator== compares, so equal payloads get equal hashes. A
// field added to the struct should be added here as well, or payloads differing only in it will
// collide.
size_t qHash(const TabPayload &payload, size_t seed)
{
    return qHashMulti(seed, payload.id, payload.paneID, payload.url);
}

size_t qHash(const PaneDragPayload &payload, size_t seed)
{
    // The leading "::" names Qt's own overload, as the qHash functions of this namespace hide it
    // from ordinary lookup.
    return ::qHash(payload.paneID, seed);
}

size_t qHash(const SSHHostPayload &payload, size_t seed)
{
    return ::qHash(payload.alias, seed);
}

namespace DragPayloads {

namespace {

// As the platform's encoder writes it by default: compact, "/" escaped.
QByteArray serialized(const QJsonObject &object)
{
    return JsonFile::serialize(object, JsonWriteOptions{.pretty = false, .escapeSlashes = true});
}

std::optional<QJsonObject> parsedObject(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // An array is also a valid JSON document, so parsing without an error is not enough. Empty
    // input already counts as a parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QUuid> uuidMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(value.toString());
    // A null UUID is what fromString() returns for text it cannot parse, so an all-zero UUID is
    // refused too. The length check leaves only the plain form: the same UUID in braces has 38
    // characters and is refused.
    if (uuid.isNull() || value.toString().size() != 36)
        return std::nullopt;
    return uuid;
}

// Gives empty bytes for null mime data, for a missing type and for a type with no content, so the
// readers below need a single check for all three.
QByteArray payloadBytes(const QMimeData *mime, const QString &type)
{
    return mime && mime->hasFormat(type) ? mime->data(type) : QByteArray();
}

} // namespace

QByteArray toJson(const TabPayload &payload)
{
    return serialized(QJsonObject{{QStringLiteral("id"), JsonFile::uuidText(payload.id)},
                                  {QStringLiteral("paneID"), JsonFile::uuidText(payload.paneID)},
                                  {QStringLiteral("url"), payload.url.toString(QUrl::FullyEncoded)}});
}

QByteArray toJson(const PaneDragPayload &payload)
{
    return serialized(QJsonObject{{QStringLiteral("paneID"), JsonFile::uuidText(payload.paneID)}});
}

QByteArray toJson(const SSHHostPayload &payload)
{
    return serialized(QJsonObject{{QStringLiteral("alias"), payload.alias}});
}

std::optional<TabPayload> tabPayloadFromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> object = parsedObject(json);
    if (!object)
        return std::nullopt;
    const std::optional<QUuid> id = uuidMember(*object, QStringLiteral("id"));
    const std::optional<QUuid> paneID = uuidMember(*object, QStringLiteral("paneID"));
    const QJsonValue url = object->value(QStringLiteral("url"));
    // A missing key yields an undefined value, which is not a string, so absent and wrongly typed
    // members are refused alike.
    if (!id || !paneID || !url.isString())
        return std::nullopt;
    const QUrl location(url.toString(), QUrl::StrictMode);
    if (!location.isValid() || location.isRelative())
        return std::nullopt;
    return TabPayload{*id, *paneID, location};
}

std::optional<PaneDragPayload> panePayloadFromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> object = parsedObject(json);
    if (!object)
        return std::nullopt;
    const std::optional<QUuid> paneID = uuidMember(*object, QStringLiteral("paneID"));
    if (!paneID)
        return std::nullopt;
    return PaneDragPayload{*paneID};
}

std::optional<SSHHostPayload> sshHostPayloadFromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> object = parsedObject(json);
    if (!object)
        return std::nullopt;
    const QJsonValue alias = object->value(QStringLiteral("alias"));
    // An empty alias passes this check; whether an alias names a host is settled later by the
    // lookup in PaneOperations::openSSHHost().
    if (!alias.isString())
        return std::nullopt;
    return SSHHostPayload{alias.toString()};
}

QMimeData *mimeData(const TabPayload &payload)
{
    auto *mime = new QMimeData;
    mime->setData(tabPayloadType, toJson(payload));
    // Outside the application a tab reads as its folder.
    mime->setUrls({payload.url});
    return mime;
}

QMimeData *mimeData(const PaneDragPayload &payload)
{
    auto *mime = new QMimeData;
    mime->setData(panePayloadType, toJson(payload));
    return mime;
}

QMimeData *mimeData(const SSHHostPayload &payload)
{
    auto *mime = new QMimeData;
    mime->setData(sshHostPayloadType, toJson(payload));
    // A text field takes the alias only.
    mime->setText(payload.alias);
    return mime;
}

// Empty for mime data of another kind, so a drop handler can try the three readers in turn on the
// same data.
std::optional<TabPayload> tabPayload(const QMimeData *mime)
{
    const QByteArray bytes = payloadBytes(mime, tabPayloadType);
    return bytes.isEmpty() ? std::nullopt : tabPayloadFromJson(bytes);
}

std::optional<PaneDragPayload> panePayload(const QMimeData *mime)
{
    const QByteArray bytes = payloadBytes(mime, panePayloadType);
    return bytes.isEmpty() ? std::nullopt : panePayloadFromJson(bytes);
}

std::optional<SSHHostPayload> sshHostPayload(const QMimeData *mime)
{
    const QByteArray bytes = payloadBytes(mime, sshHostPayloadType);
    return bytes.isEmpty() ? std::nullopt : sshHostPayloadFromJson(bytes);
}

} // namespace DragPayloads

} // namespace Pelk
