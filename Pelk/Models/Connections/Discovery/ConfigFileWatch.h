#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Pelk {

// Tells, on the main thread, that one of some files changed: written, replaced by a rename (as
// editors save), made or removed, also after the folder that holds it was removed and made
// again, or when it did not exist at first. Each file's folder is watched through the
// process's one inotify hub, not the file itself, so a file saved by rename stays watched;
// where that folder is missing, the nearest folder above it that exists is watched for the
// next folder on the way down. Every change places the watches anew (a folder made again is a
// new folder to the kernel) before it is told, so that a reading it starts sees whatever the
// watches do not catch from then on. Lives on the main thread, inside `context`, whose own end
// ends it first: no call comes after.
class ConfigFileWatch
{
public:
    // What is watched: files by their absolute paths, and the files that a pattern of names
    // matches (glob, as ssh's Include expands one: "/home/ada/.ssh/config.d/*"); a pattern in
    // the folder part is followed to the folders it matches now and watched where it starts.
    struct Files
    {
        QStringList paths;
        QStringList patterns;
        friend bool operator==(const Files &, const Files &) = default;
    };

    ConfigFileWatch(Files files, QObject *context, std::function<void()> onChange);
    ~ConfigFileWatch();
    ConfigFileWatch(const ConfigFileWatch &) = delete;
    ConfigFileWatch &operator=(const ConfigFileWatch &) = delete;

    // Watches these files from now on; whether they differ from the ones watched so far (a
    // change that came before the watches moved may then have been missed by its reader).
    bool setFiles(Files files);
    const Files &files() const;
    bool isRunning() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Pelk
