#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// The tests the file context menu makes of the clicked item when it is built. Each reads at
// most a few names on disk and counts a failed probe as "no".
namespace FileMenuProbes {

// At most this many folders are looked at for a ".git" entry, the start folder first.
inline constexpr int repositoryWalkLimit = 32;

// The folder that holds a ".git" entry (a folder, or the file of a linked worktree), looking
// at the item's folder (the item itself when it is a folder) and then upward, at most
// repositoryWalkLimit folders in all; none past that or at the root.
std::optional<QUrl> repoRoot(const QUrl &url, bool isDirectory);

// The name's extension (after its last dot), lower-cased; empty when it has none. A leading
// dot starts a hidden name, not an extension.
QString lowercasedExtension(const QUrl &url);
// An extension the menu offers "Extract Here" for (zip, tar, gz, tgz, bz2, xz, 7z, rar). The
// list is wider than what the archive service reads: the others end in its failure message.
bool isArchive(const QUrl &url);
// The item's folder: the item when it is a folder, else the folder that holds it.
QUrl entryFolder(const QUrl &url, bool isDirectory);

} // namespace FileMenuProbes

} // namespace Pelk
