#pragma once

#include <QString>
#include <QUrl>

namespace Pelk {

// The one form of a repository folder's URL wherever repository discovery stores or compares
// one: a file URL of the clean absolute path (dot segments resolved lexically, links left as
// they are) that ends in "/". "file:///a/b", "file:///a/b/" and "file:///a/./c/../b" are one
// folder. Paths travel in the file-name codec's form, so a name that is not UTF-8 keeps its
// bytes (percent-encoded in the URL).
namespace RepoFolderURL {

// The folder form of a file URL; any other URL (or one without an absolute path) unchanged.
QUrl of(const QUrl &url);
QUrl fromPath(const QString &path);
// The clean path without the trailing "/" ("/" for the file system's root); empty for a URL
// that is no file URL.
QString pathOf(const QUrl &folder);
// The folder's last path component as people see it (display form): a repository's name.
QString nameOf(const QUrl &folder);
// The URL as stored in the JSON files: its absolute text, percent-encoded.
QString text(const QUrl &url);
// True when path is ancestor itself or lies below it: equal, or ancestor followed by "/".
// Both clean, without a trailing "/"; no disk access.
bool isSameOrInside(const QString &path, const QString &ancestor);

} // namespace RepoFolderURL

} // namespace Pelk
