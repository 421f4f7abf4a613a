/*
 * Turns a workspace with its panes into JSON objects and back. Each level writes and reads its own
 * fields, with the workspace calling the pane functions for its list, and tab paths pass through
 * StoredPath in both directions. Reading is all or nothing: one missing or mistyped field, at
 * either level, gives an empty optional instead of a partial snapshot.
 */
#include "WorkspaceSnapshot.h"

#include "Platform/JsonFile.h"
#include "Platform/StoredPath.h"

#include <QJsonArray>

namespace Pelk {

QJsonObject WorkspaceSnapshot::PaneSnapshot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("activeIndex"), activeIndex},
        {QStringLiteral("tabPaths"), QJsonArray::fromStringList(StoredPath::texts(tabPaths))},
        {QStringLiteral("viewStyleRaw"), viewStyleRaw},
    };
}

std::optional<WorkspaceSnapshot::PaneSnapshot> WorkspaceSnapshot::PaneSnapshot::fromJson(const QJsonValue &value)
{
    // For a value that is no object this is an empty object, so the lookups below are harmless and
    // the type can be tested once with the rest.
    const QJsonObject object = value.toObject();
    const QJsonValue paths = object.value(QStringLiteral("tabPaths"));
    const QJsonValue style = object.value(QStringLiteral("viewStyleRaw"));
    const std::optional<qint64> index = JsonFile::wholeNumber(object.value(QStringLiteral("activeIndex")));
    if (!value.isObject() || !paths.isArray() || !style.isString() || !index)
        return std::nullopt;
    PaneSnapshot pane;
    for (const QJsonValue &path : paths.toArray()) {
        // One entry that is not text refuses the whole pane, since dropping it would shift the
        // tabs that activeIndex counts. An empty list is accepted.
        if (!path.isString())
            return std::nullopt;
        pane.tabPaths << StoredPath::path(path.toString());
    }
    pane.activeIndex = *index;
    pane.viewStyleRaw = style.toString();
    return pane;
}

QJsonObject WorkspaceSnapshot::toJson() const
{
    QJsonArray paneArray;
    for (const PaneSnapshot &pane : panes)
        paneArray.append(pane.toJson());
    return QJsonObject{
        {QStringLiteral("id"), JsonFile::uuidText(id)},
        {QStringLiteral("inspectorVisible"), inspectorVisible},
        {QStringLiteral("name"), name},
        {QStringLiteral("panes"), paneArray},
        {QStringLiteral("savedAt"), savedAt},
    };
}

std::optional<WorkspaceSnapshot> WorkspaceSnapshot::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue panes = object.value(QStringLiteral("panes"));
    const QJsonValue inspector = object.value(QStringLiteral("inspectorVisible"));
    const QJsonValue savedAt = object.value(QStringLiteral("savedAt"));
    // A missing key reads as undefined and fails its type test, so all five fields are required.
    // Other keys are ignored.
    if (!value.isObject() || !id.isString() || !name.isString() || !panes.isArray() || !inspector.isBool()
        || !savedAt.isDouble())
        return std::nullopt;
    WorkspaceSnapshot snapshot;
    snapshot.id = QUuid::fromString(id.toString());
    // Text that is no UUID comes back as the null UUID, so this one test covers unreadable ids.
    if (snapshot.id.isNull())
        return std::nullopt;
    snapshot.name = name.toString();
    for (const QJsonValue &paneValue : panes.toArray()) {
        const std::optional<PaneSnapshot> pane = PaneSnapshot::fromJson(paneValue);
        // A pane that cannot be read refuses the workspace; the others are not restored without
        // it.
        if (!pane)
            return std::nullopt;
        snapshot.panes << *pane;
    }
    snapshot.inspectorVisible = inspector.toBool();
    snapshot.savedAt = savedAt.toDouble();
    return snapshot;
}

} // namespace Pelk
