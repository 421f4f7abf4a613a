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
} // namespace Paths

} // namespace Pelk
