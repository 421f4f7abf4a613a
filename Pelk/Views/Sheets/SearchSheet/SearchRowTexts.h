#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace Pelk {

// Texts of the search results list.
namespace SearchRowTexts {
// The URL's path with the home folder written "~" ("~" itself, "~/Documents"); a path that
// merely begins with the same letters as the home folder is left whole.
QString displayPath(const QUrl &url, const QString &homePath);
QString displayPath(const QUrl &url);
// A moment relative to now in short units: "now", "5 sec. ago", "3 min. ago", "2 hr. ago",
// "1 day ago", "4 days ago", "2 wk. ago", "5 mo. ago", "1 yr. ago"; "in 2 hr." ahead of now.
QString relativeTime(const QDateTime &when, const QDateTime &now);
// The folder that holds a result: its URL without the last path component.
QUrl folderOf(const QUrl &url);
} // namespace SearchRowTexts

} // namespace Pelk
