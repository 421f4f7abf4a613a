#pragma once

#include "Platform/InotifyHub.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace Pelk {

class InotifyHub;
class SerialQueue;

// Tells its owner that something changed in one folder: among its children (Scope::children,
// what a listing of the folder shows), or anywhere below it (Scope::tree, for the users of a
// whole tree: folder sizes, repository status); or among the children of a set of folders
// (Scope::folders, for a user that knows which folders change its result, as repository
// discovery does over its roots). Deliveries are batched over 0.2 s (the first
// change after a quiet spell goes out at once), arrive on the watcher's own serial queue
// ("pelk.fswatcher.<UUID>"), never on the main thread, and never after stop() or destruction.
// Built on the process's one inotify hub; a tree's watches come out of its user's own share
// of the watch budget, so one large tree never leaves the others without watches.
//
// A watcher of one folder (children or tree) follows its path: the folder removed, moved away
// or replaced is a whole change, and whatever is made at that path later is watched in its
// place (a tree walked anew) and told as a whole change once its watches stand. A set of
// folders is not followed: its user places it again when something changes.
//
// A watcher of a folder's children may ask what changed: its callback then gets the names of
// the children that changed since the last call, or a whole change when no name can say it
// (see InotifyHub::Change).
class FilesystemWatcher
{
public:
    enum class Scope { children, tree, folders };
    using ChangeCallback = InotifyHub::ChangeCallback;

    FilesystemWatcher(QUrl url, std::function<void()> onChange, Scope scope = Scope::tree,
                      InotifyHub::Share share = InotifyHub::Share::repositories);
    // Names the children that changed (Scope::children only; a tree gets whole changes).
    FilesystemWatcher(QUrl url, ChangeCallback onChange, Scope scope, InotifyHub::Share share);
    // Scope::folders over these folders (url() is the first), counting only the changes that
    // `relevant` accepts (every change when it is empty).
    FilesystemWatcher(QList<QUrl> folders, std::function<void()> onChange, InotifyHub::Share share,
                      InotifyHub::EntryFilter relevant = {});
    ~FilesystemWatcher(); // stops first
    FilesystemWatcher(const FilesystemWatcher &) = delete;
    FilesystemWatcher &operator=(const FilesystemWatcher &) = delete;

    const QUrl &url() const { return m_url; }
    // Scope::tree, before start(): the folders of the tree that `skip` names are left out, with
    // everything below them (changes there are not reported).
    void setSkipFolder(InotifyHub::FolderFilter skip) { m_skipFolder = std::move(skip); }
    void start(); // does nothing when running; a folder that cannot be watched leaves it stopped
    void stop();  // safe when stopped
    bool isRunning() const;
    QString queueLabel() const;
    // What is watched now: Unwatched while stopped and until a tree's first walk has run;
    // then Full, or TopLevels once the watch budget's share ran out before some folder had
    // its watch (a tree is watched level by level, folders in the order given), which stays
    // so while the watcher runs.
    InotifyHub::Coverage coverage() const;
    // Ends once a tree's first walk has run (at once for the other scopes, and while stopped);
    // coverage() then says what it found.
    QFuture<void> firstWalk() const;

private:
    struct Proxy;
    QUrl m_url;
    ChangeCallback m_onChange;
    bool m_names = false;
    Scope m_scope;
    InotifyHub::Share m_share;
    QList<QUrl> m_folders;
    InotifyHub::EntryFilter m_relevant;
    InotifyHub::FolderFilter m_skipFolder;
    QFuture<InotifyHub::Coverage> m_firstCoverage; // known once a tree's first walk has run
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Proxy> m_proxy; // present while running
    InotifyHub *m_hub = nullptr; // the hub subscribed to while running
    std::shared_ptr<InotifyHub::Life> m_hubLife;
    quint64 m_subscription = 0;
};

} // namespace Pelk
