#include "PlatformServices.h"

#include "InotifyHub.h"
#include "StoreNotices.h"
#include "UserDefaults.h"
#include "WorkPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace Pelk {

namespace {
std::atomic<PlatformServices *> s_current{nullptr};
} // namespace

PlatformServices::PlatformServices()
    : m_previous(s_current.load())
    , m_storeNotices(std::make_unique<StoreNotices>())
    , m_io(WorkPool::makePool(QStringLiteral("pelk.io"), 64))
    , m_cpu(WorkPool::makePool(QStringLiteral("pelk.cpu"), std::max(2, QThread::idealThreadCount())))
    , m_futureEnds(WorkPool::makeFutureEndsFilter())
{
    s_current = this;
    if (m_futureEnds && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(m_futureEnds.get());
}

PlatformServices::~PlatformServices()
{
    stopSources();
    flushUserDefaults();
    waitForIdle();
    {
        std::lock_guard lock(m_mutex);
        m_suites.clear();
    }
    m_hub.reset();
    waitForIdle();
    m_dedicated.clear();
    m_cpu.reset();
    m_io.reset();
    s_current = m_previous;
}

PlatformServices &PlatformServices::current()
{
    PlatformServices *services = s_current.load();
    if (!services)
        qFatal("Pelk: a service was used while no PlatformServices exist (create CoreServices in main)");
    return *services;
}

bool PlatformServices::exists()
{
    return s_current.load() != nullptr;
}

QThreadPool *PlatformServices::dedicatedPool(const QString &name, int maxThreads)
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<QThreadPool> &pool = m_dedicated[name];
    if (!pool)
        pool.reset(WorkPool::makePool(name, maxThreads));
    return pool.get();
}

UserDefaults &PlatformServices::userDefaults(const QString &suiteName)
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<UserDefaults> &suite = m_suites[suiteName];
    if (!suite) {
        suite.reset(new UserDefaults(suiteName));
        // Change signals are emitted where the change is made, but observers connect to the
        // suite from the main thread.
        if (QCoreApplication *app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread())
            suite->moveToThread(app->thread());
    }
    return *suite;
}

InotifyHub &PlatformServices::inotifyHub()
{
    // Made by whichever thread first needs it, maybe while another owner is current: its walks
    // run on this owner's pool all the same.
    return m_hub.get([this] { return std::make_unique<InotifyHub>(m_io.get()); });
}

void PlatformServices::stopSources()
{
    if (InotifyHub *hub = m_hub.ifMade())
        hub->shutdown();
}

void PlatformServices::flushUserDefaults()
{
    std::lock_guard lock(m_mutex);
    for (auto &[name, suite] : m_suites)
        suite->flush();
}

void PlatformServices::waitForIdle()
{
    // Work on one pool may start work on another: wait until a whole pass finds every pool idle.
    for (;;) {
        std::vector<QThreadPool *> pools{m_io.get(), m_cpu.get()};
        {
            std::lock_guard lock(m_mutex);
            for (auto &[name, pool] : m_dedicated)
                pools.push_back(pool.get());
        }
        bool allIdle = true;
        for (QThreadPool *pool : pools) {
            if (!pool->waitForDone(0)) {
                allIdle = false;
                pool->waitForDone();
            }
        }
        if (allIdle)
            return;
    }
}

} // namespace Pelk
