#pragma once

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace Pelk {

// Work that ends something shared by the drivers of a process (the unmount of a share, the end
// of an ssh master), noted by what it ends while it runs, so that a driver about to begin or
// adopt that same thing waits for it first instead of taking what is about to go. Safe on any
// thread.
class RemoteWorkUnderWay
{
public:
    // Notes `work` for `key` (replacing what was noted before); returns it.
    QFuture<void> note(const QString &key, QFuture<void> work);
    // The work noted for `key` while it runs; none once it has finished (then forgotten).
    std::optional<QFuture<void>> find(const QString &key);

private:
    QMutex m_mutex;
    QHash<QString, QFuture<void>> m_byKey;
};

} // namespace Pelk
