#pragma once

#include <QString>

namespace Pelk {

// The application's own folders, made on demand.
namespace Paths {
QString configDir(); // $XDG_CONFIG_HOME/Pelk (user defaults suites)
QString dataDir();   // $XDG_DATA_HOME/Pelk (shortcuts.json, transfer_queue.json, ...)
QString cacheDir();  // $XDG_CACHE_HOME/Pelk (shell_history.jsonl, thumbnails)
QString dataFile(const QString &name);  // dataDir() + "/" + name
QString cacheFile(const QString &name); // cacheDir() + "/" + name
QString homeDir();
// Where the application and the session keep state rather than the user's files: this
// application's config, data and cache folders and the session's runtime folder
// ($XDG_RUNTIME_DIR: sockets, per-session mounts), each as written and resolved; none made.
// Walks of the user's folders (repository discovery) pass them by, watches included.
QStringList stateFolders();
} // namespace Paths

} // namespace Pelk
