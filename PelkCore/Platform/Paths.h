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
// Where programs keep their state rather than the user's files: the XDG config, data and cache
// homes (this application's folders among them) and the session's runtime folder
// ($XDG_RUNTIME_DIR: sockets, per-session mounts), each as written and resolved; none made.
// By default the first three are hidden folders of the home folder, which walks of the user's
// folders (repository discovery) never enter; they pass them by wherever they are, watches
// included.
QStringList stateFolders();
} // namespace Paths

} // namespace Pelk
