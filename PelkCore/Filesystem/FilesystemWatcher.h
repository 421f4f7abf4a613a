#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace Pelk {

class InotifyHub;
class SerialQueue;

// Tells its owner that something changed in or below one folder. Deliveries are batched over
// 0.2 s (the first change after a quiet spell goes out at once), arrive on the watcher's own
// serial queue ("pelk.fswatcher.<UUID>"), never on the main thread, and never after stop() or
// destruction. Built on the process's one inotify hub.
class FilesystemWatcher
{
public:
    FilesystemWatcher(QUrl url, std::function<void()> onChange);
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
    std::function<void()> m_onChange;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Proxy> m_proxy; // present while running
    InotifyHub *m_hub = nullptr; // the hub subscribed to while running
    quint64 m_subscription = 0;
};

} // namespace Pelk
