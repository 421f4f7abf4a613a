#pragma once

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace Pelk {

namespace detail {
inline std::mutex &postLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace detail

// Runs fn on context's thread from its event loop, as QMetaObject::invokeMethod(context, fn,
// Qt::QueuedConnection) does; for hand-overs from pool and reader threads. Qt orders the post
// inside its event queue, which the thread sanitizer cannot see (Qt is not built with it), so
// the call and fn's captures are made under a lock of our own, which the receiving side takes
// once before it reads them: the order is then one the sanitizer follows, in every build.
template<typename F>
void postTo(QObject *context, F fn)
{
    const std::lock_guard made(detail::postLock());
    QMetaObject::invokeMethod(
        context,
        [fn = std::move(fn)]() mutable {
            { const std::lock_guard seen(detail::postLock()); }
            fn();
        },
        Qt::QueuedConnection);
}

} // namespace Pelk
