/*
 * Maps each key to its latest future under a mutex; a lookup drops an entry whose work has
 * finished.
 */
#include "RemoteWorkUnderWay.h"

namespace Pelk {

QFuture<void> RemoteWorkUnderWay::note(const QString &key, QFuture<void> work)
{
    const QMutexLocker lock(&m_mutex);
    // Replaces an earlier future under the same key, whose work still runs on.
    m_byKey.insert(key, work);
    return work;
}

std::optional<QFuture<void>> RemoteWorkUnderWay::find(const QString &key)
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_byKey.constFind(key);
    if (found == m_byKey.cend())
        return std::nullopt;
    if (found->isFinished()) {
        m_byKey.erase(found);
        return std::nullopt;
    }
    return *found;
}

} // namespace Pelk
