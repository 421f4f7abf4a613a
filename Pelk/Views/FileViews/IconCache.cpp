#include "IconCache.h"

#include "WorkspaceIcons.h"

namespace Pelk {

IconCache &IconCache::shared()
{
    // Never destroyed: its icons belong to the GUI, which is gone by the time static objects
    // are; releasing them then freed memory the icon engines had already given back.
    static IconCache *cache = new IconCache;
    return *cache;
}

IconCache::IconCache(int capacity) : m_icons(capacity) {}

QIcon IconCache::icon(const QUrl &url, bool isDirectory)
{
    if (const auto hit = m_icons.value(url))
        return *hit;
    const WorkspaceIcon found = WorkspaceIcons::byName(url, isDirectory);
    if (found.final)
        m_icons.insert(url, found.icon);
    return found.icon;
}

} // namespace Pelk
