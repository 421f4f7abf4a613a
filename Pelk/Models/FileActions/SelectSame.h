#pragma once

#include <QFuture>
#include <QSet>
#include <QUrl>

#include <optional>

namespace Pelk {

// The "Select Same…" choices: the items of a folder (hidden ones included, one level deep)
// that share a trait with the clicked item. Each gives the new selection, or nothing when the
// selection is to stay as it is (the folder cannot be listed, the item has no extension).
// They read the disk: run them off the main thread (select() does).
namespace SelectSame {

enum class Trait { sameExtension, sameKind, foldersOnly, filesOnly };

std::optional<QSet<QUrl>> sameExtension(const QUrl &folder, const QUrl &item);
// Images, movies, audio or source code, by the item's type; any other type (or a folder)
// goes by extension instead.
std::optional<QSet<QUrl>> sameKind(const QUrl &folder, const QUrl &item, bool itemIsDirectory);
std::optional<QSet<QUrl>> byFolderness(const QUrl &folder, bool folders);

QFuture<std::optional<QSet<QUrl>>> select(Trait trait, QUrl folder, QUrl item, bool itemIsDirectory);

} // namespace SelectSame

} // namespace Pelk
