#pragma once

#include "Platform/WorkPool.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace Pelk {

// Runs fn on context's thread from its event loop, as QMetaObject::invokeMethod(context, fn,
// Qt::QueuedConnection) does; for hand-overs from pool and reader threads. Qt's event queue is
// not built with the thread sanitizer, which so cannot see that what the posting thread wrote
// (fn's captures among it) is there when fn runs: the post says so itself, on the receiving
// thread's address, released here and acquired before fn is read. Nothing more in other builds.
template<typename F>
void postTo(QObject *context, F fn)
{
    WorkPool::detail::handOver(context->thread());
    QMetaObject::invokeMethod(
        context,
        [fn = std::move(fn)]() mutable {
            WorkPool::detail::takeOver(QThread::currentThread());
            fn();
        },
        Qt::QueuedConnection);
}

} // namespace Pelk
