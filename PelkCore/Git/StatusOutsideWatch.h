#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace Pelk {

class FilesystemWatcher;
class GitService;

// A watch of the files outside a work tree whose change can change its status
// (GitService::outsideStatusFilesSync: the user's and the system's configuration, the user's
// excludes file), which the work tree's own watch never hears. Each file is watched in its
// folder or, while that does not exist, in the nearest folder on its way that does, where only
// the names on the way count; a file that is a link is watched where it leads as well (a
// configuration kept among the user's other dot files). A change is told on the watcher's own
// queue, never on the main thread; the owner then finds the places again, since a folder made
// on the way, or a setting changed, moves them.
class StatusOutsideWatch
{
public:
    struct Places
    {
        QList<QByteArray> folders;
        QList<QByteArray> names; // the names in them whose change counts
        bool local = true;       // every folder lies where inotify hears every change
    };
    // Where to watch for the work tree at root. Blocks (git may run, the disk is read): off
    // the main thread. Throws GitError as the service's reads do.
    static Places find(const GitService &service, const QUrl &root);
    // Where to watch for these files (absolute paths as bytes). Reads the disk.
    static Places placesOf(const QList<QByteArray> &files);

    // Watches at once, out of the repositories' share of the watch budget.
    StatusOutsideWatch(const Places &places, std::function<void()> onChange);
    ~StatusOutsideWatch();
    StatusOutsideWatch(const StatusOutsideWatch &) = delete;
    StatusOutsideWatch &operator=(const StatusOutsideWatch &) = delete;

    // Every place is watched, on a file system whose every change inotify hears.
    bool hearsEverything() const;

private:
    std::unique_ptr<FilesystemWatcher> m_watcher; // none when there is nothing to watch
    bool m_local = true;
};

} // namespace Pelk
