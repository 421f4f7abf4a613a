#pragma once

#include <QString>
#include <QUrl>

namespace Pelk {

// Texts of the search results list.
namespace SearchRowTexts {
// The URL's path with the home folder written "~" ("~" itself, "~/Documents"); a path that
// merely begins with the same letters as the home folder is left whole.
QString displayPath(const QUrl &url, const QString &homePath);
QString displayPath(const QUrl &url);
// The folder that holds a result: its URL without the last path component.
QUrl folderOf(const QUrl &url);
} // namespace SearchRowTexts

} // namespace Pelk
