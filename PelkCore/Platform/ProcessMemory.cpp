#include "ProcessMemory.h"

#include "PostTo.h"
#include "WorkPool.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

#include <malloc.h>

namespace Pelk::ProcessMemory {

void applyPolicy()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, arenaLimit);
    // Setting the threshold also turns off glibc's dynamic threshold (and trim threshold).
    mallopt(M_MMAP_THRESHOLD, mapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}

namespace {

std::atomic<long long> g_released{0};
std::atomic_bool g_scheduled{false};

// Long enough for the event loop to let the other holders of a dropped listing go (a job that
// still read it, the rows' texts), short enough that the memory is back before anyone looks.
constexpr int kSettleMs = 300;

void giveBack()
{
    g_scheduled = false;
#ifdef M_ARENA_MAX
    malloc_trim(0);
#endif
}

void scheduleGiveBack()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        giveBack();
        return;
    }
    if (QCoreApplication::closingDown()) {
        g_scheduled = false; // the system takes all of it back in a moment
        return;
    }
    // The timer lives on the application's thread, whichever thread let the memory go; the trim
    // itself walks every arena under its lock, so it runs on a pool thread, never on the UI's.
    postTo(app, [app] { QTimer::singleShot(kSettleMs, app, [] { WorkPool::start(WorkPool::cpu(), giveBack); }); });
}

} // namespace

void released(long long bytes)
{
    if (bytes <= 0)
        return;
    if (g_released.fetch_add(bytes) + bytes < giveBackAfter)
        return;
    g_released = 0;
    if (!g_scheduled.exchange(true))
        scheduleGiveBack();
}

} // namespace Pelk::ProcessMemory
