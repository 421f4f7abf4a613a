#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// The one form of a local folder's URL in the window's state: a file URL of the clean
// absolute path, without a trailing "/" (the root is "file:///"). Other URLs pass unchanged.
namespace LocalURL {
QUrl normalized(const QUrl &url);
QUrl fromPath(const QString &path);
// The clean path of a file URL; nothing for any other URL or a file URL without a path.
std::optional<QString> cleanPath(const QUrl &url);
// The URL with its last path component removed (for a file URL, its enclosing folder).
QUrl parent(const QUrl &url);
// The path with every link on it resolved (realpath), in the file-name codec's form, so that
// a name that is not UTF-8 keeps its bytes; nothing when something on the way is missing.
// Reads the disk: call it off the main thread.
std::optional<QString> resolvedPath(const QString &path);
// True when path is ancestor itself or lies inside it (plain path comparison, no I/O).
bool isSameOrInside(const QString &path, const QString &ancestor);
} // namespace LocalURL

} // namespace Pelk
