#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Pelk {

class FilesystemWatcher;

// Tells, on the main thread, that one of some named files of one folder changed: written,
// replaced by a rename (as editors save), made or removed. The folder is watched through the
// process's one inotify hub, not the file itself, so a file saved by rename stays watched. A
// folder that does not exist is not watched. Lives on the main thread, inside `context`,
// whose own end ends it first: no call comes after.
class ConfigFileWatch
{
public:
    ConfigFileWatch(const QString &folder, const QStringList &fileNames, QObject *context, std::function<void()> onChange);
    ~ConfigFileWatch();
    ConfigFileWatch(const ConfigFileWatch &) = delete;
    ConfigFileWatch &operator=(const ConfigFileWatch &) = delete;

    bool isRunning() const;

private:
    std::unique_ptr<FilesystemWatcher> m_watcher;
};

} // namespace Pelk
