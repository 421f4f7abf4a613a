/*
 * Answers icon requests from the bounded cache, else from the file's name.
 */
#include "IconCache.h"

#include "AppServices.h"

#include "WorkspaceIcons.h"

namespace Pelk {

IconCache &IconCache::shared()
{
    return AppServices::current().icons();
}

IconCache::IconCache(int capacity) : m_icons(capacity) {}

QIcon IconCache::icon(const QUrl &url, bool isDirectory)
{
    if (const auto hit = m_icons.value(url))
        return *hit;
    const WorkspaceIcon found = WorkspaceIcons::byName(url, isDirectory);
    // A provisional icon is not stored, as later calls would return it as a hit.
    if (found.final)
        m_icons.insert(url, found.icon);
    return found.icon;
}

} // namespace Pelk
