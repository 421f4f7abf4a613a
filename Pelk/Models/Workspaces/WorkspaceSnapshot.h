#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace Pelk {

// A saved pane layout: every pane's tab folders (paths only, a remote tab as its remote
// path; in FileNameCodec's form, stored as StoredPath writes them), which tab was active and
// the pane's view style, and whether the inspector showed.
// Stored in workspaces.json as an object with exactly the keys "id" (upper-case UUID),
// "inspectorVisible", "name", "panes" and "savedAt" (seconds since 2001-01-01 UTC, with its
// fraction); each pane as "activeIndex", "tabPaths", "viewStyleRaw".
struct WorkspaceSnapshot
{
    struct PaneSnapshot
    {
        QStringList tabPaths;
        qint64 activeIndex = 0;
        QString viewStyleRaw;

        bool operator==(const PaneSnapshot &) const = default;
        QJsonObject toJson() const;
        // Nothing when a key is missing or holds a value of another type.
        static std::optional<PaneSnapshot> fromJson(const QJsonValue &value);
    };

    QUuid id;
    QString name;
    QList<PaneSnapshot> panes;
    bool inspectorVisible = false;
    double savedAt = 0; // seconds since 2001-01-01T00:00:00Z, kept as read so it writes back unchanged

    bool operator==(const WorkspaceSnapshot &) const = default;
    QJsonObject toJson() const;
    static std::optional<WorkspaceSnapshot> fromJson(const QJsonValue &value);
};

} // namespace Pelk
