#pragma once

#include "LazyService.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

class QObject;
class QThreadPool;

namespace Pelk {

class InotifyHub;
class StoreNotices;
class UserDefaults;

// The lowest layer of the process's services: the thread pools, the inotify hub and the
// user-defaults suites. It is owned by CoreServices, which main(), each test runner and
// pelk-bench create after the application object and end before it; the shared() accessors
// of these services reach the current one. At most one is current at a time; making a new one
// while another is current stacks it (a test builds and ends its own), and ending it makes the
// previous one current again.
//
// Ending runs in order: the hub's reader stops (no delivery after that), pending settings
// writes reach the disk, every pool drains, the suites and the hub go, and the pools last.
class PlatformServices
{
public:
    PlatformServices();
    ~PlatformServices();
    PlatformServices(const PlatformServices &) = delete;
    PlatformServices &operator=(const PlatformServices &) = delete;

    // The current services; using a service when there are none is a programming error and
    // ends the process with a message naming the cause.
    static PlatformServices &current();
    static bool exists();

    QThreadPool *ioPool() const { return m_io.get(); }
    QThreadPool *cpuPool() const { return m_cpu.get(); }
    QThreadPool *dedicatedPool(const QString &name, int maxThreads);

    // Made on first use: a process that watches nothing starts no reader thread.
    InotifyHub &inotifyHub();
    UserDefaults &userDefaults(const QString &suiteName);
    // What the stores tell the user (a file set aside, settings not saved), for the windows.
    StoreNotices &storeNotices() { return *m_storeNotices; }

    // Stops every source of new work this layer has (the hub's reader).
    void stopSources();
    // Waits until every pool is idle, also for work that one pool's work starts on another.
    void waitForIdle();
    // Writes every suite's pending changes.
    void flushUserDefaults();

private:
    PlatformServices *m_previous = nullptr;
    // Made first and ended last: a store may post to it from a pool until the pools are done.
    std::unique_ptr<StoreNotices> m_storeNotices;
    std::unique_ptr<QThreadPool> m_io;
    std::unique_ptr<QThreadPool> m_cpu;
    std::mutex m_mutex; // guards the two maps
    std::map<QString, std::unique_ptr<QThreadPool>> m_dedicated;
    std::map<QString, std::unique_ptr<UserDefaults>> m_suites;
    LazyService<InotifyHub> m_hub;
    std::unique_ptr<QObject> m_futureEnds; // only under the thread sanitizer (see WorkPool)
};

} // namespace Pelk
