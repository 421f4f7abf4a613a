#include "RecentPathsStore.h"

#include "AppServices.h"

namespace Pelk {

RecentPathsStore &RecentPathsStore::shared()
{
    return AppServices::current().recentPaths();
}

void RecentPathsStore::record(const QUrl &url)
{
    QList<QUrl> paths = m_paths;
    paths.removeAll(url);
    paths.prepend(url);
    setPaths(paths);
}

void RecentPathsStore::setPaths(const QList<QUrl> &paths)
{
    QList<QUrl> kept = paths.mid(0, limit);
    if (kept == m_paths)
        return;
    m_paths = kept;
    Q_EMIT pathsChanged();
}

} // namespace Pelk
