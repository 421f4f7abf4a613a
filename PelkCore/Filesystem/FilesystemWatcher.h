#pragma once

#include "Platform/InotifyHub.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace Pelk {

class InotifyHub;
class SerialQueue;

// Tells its owner that something changed in one folder: among its children (Scope::children,
// what a listing of the folder shows), or anywhere below it (Scope::tree, for the users of a
// whole tree: folder sizes, repository status). Deliveries are batched over 0.2 s (the first
// change after a quiet spell goes out at once), arrive on the watcher's own serial queue
// ("pelk.fswatcher.<UUID>"), never on the main thread, and never after stop() or destruction.
// Built on the process's one inotify hub; a tree's watches come out of its user's own share
// of the watch budget, so one large tree never leaves the others without watches.
//
// A watcher of a folder's children may ask what changed: its callback then gets the names of
// the children that changed since the last call, or a whole change when no name can say it
// (see InotifyHub::Change).
class FilesystemWatcher
{
public:
    enum class Scope { children, tree };
    using ChangeCallback = InotifyHub::ChangeCallback;

    FilesystemWatcher(QUrl url, std::function<void()> onChange, Scope scope = Scope::tree,
                      InotifyHub::Share share = InotifyHub::Share::repositories);
    // Names the children that changed (Scope::children only; a tree gets whole changes).
    FilesystemWatcher(QUrl url, ChangeCallback onChange, Scope scope, InotifyHub::Share share);
    ~FilesystemWatcher(); // stops first
    FilesystemWatcher(const FilesystemWatcher &) = delete;
    FilesystemWatcher &operator=(const FilesystemWatcher &) = delete;

    const QUrl &url() const { return m_url; }
    void start(); // does nothing when running; a folder that cannot be watched leaves it stopped
    void stop();  // safe when stopped
    bool isRunning() const;
    QString queueLabel() const;

private:
    struct Proxy;
    QUrl m_url;
    ChangeCallback m_onChange;
    bool m_names = false;
    Scope m_scope;
    InotifyHub::Share m_share;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Proxy> m_proxy; // present while running
    InotifyHub *m_hub = nullptr; // the hub subscribed to while running
    quint64 m_subscription = 0;
};

} // namespace Pelk
