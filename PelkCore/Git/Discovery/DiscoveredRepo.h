#pragma once

#include "Git/RepoInfo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// One repository of the discovery list, as the sidebar, the settings pane and the launcher
// show it. Its identity is root (a folder URL in RepoFolderURL's form).
struct DiscoveredRepo
{
    QUrl root;
    QString name;                   // the last path component of root when the record was made
    std::optional<QString> branch;  // at the last status read; absent when unknown
    bool isDirty = false;
    bool isManual = false;          // root is on the manual list
    int aheadCount = 0;
    int behindCount = 0;
    int stashCount = 0;
    std::optional<QDateTime> lastStatusUpdate; // absent for a record made without a status read
    // git's own sentence when it refused the repository or could not read it at the last read
    // (another owner's folder, a broken repository); the other status fields are then unknown.
    std::optional<QString> statusError;

    // A record for root with no status read yet.
    static DiscoveredRepo unread(const QUrl &root, bool isManual);
    // The status fields from a read (nothing: git found no repository), read at `when`.
    void applyStatus(const std::optional<RepoInfo> &info, const QDateTime &when);
    // A read that git refused or failed, with its sentence.
    void applyFailure(const QString &sentence, const QDateTime &when);

    friend bool operator==(const DiscoveredRepo &, const DiscoveredRepo &) = default;
};

size_t qHash(const DiscoveredRepo &repo, size_t seed = 0);

// The list in its published order: by name, in the user's locale, ignoring case; stable, so
// names that compare equal keep their order.
void sortByName(QList<DiscoveredRepo> &repos);

// The cache file repos.json: a JSON array of one object per record, keys sorted, dates as
// seconds since 2001-01-01 UTC; "branch", "lastStatusUpdate" and "statusError" left out when
// absent.
namespace RepoCacheFormat {
QJsonArray encode(const QList<DiscoveredRepo> &repos);
// Nothing when any record lacks a required key, has a value of the wrong type or a root that
// is no file URL: the whole file is then ignored.
std::optional<QList<DiscoveredRepo>> decode(const QJsonDocument &document);
} // namespace RepoCacheFormat

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::DiscoveredRepo)
