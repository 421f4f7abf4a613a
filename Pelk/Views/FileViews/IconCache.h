#pragma once

#include "FirstInsertedCache.h"

#include <QIcon>
#include <QUrl>

#include <optional>

namespace Pelk {

// The process's workspace icons by file URL, at most 512, forgetting the one inserted first.
// Main thread only (icons come from the icon theme, which lives there); nothing here touches
// the disk, so painting may ask it for every visible row.
class IconCache
{
public:
    static constexpr int maxEntries = 512;

    static IconCache &shared();
    explicit IconCache(int capacity = maxEntries);

    // The icon for the item at once: the cached one, else the one its name tells, which is
    // cached when the name settles the type. Items whose name does not are left to the icon
    // resolver, which looks at their content and inserts the result.
    QIcon icon(const QUrl &url, bool isDirectory);
    std::optional<QIcon> cached(const QUrl &url) const { return m_icons.value(url); }
    void insert(const QUrl &url, const QIcon &icon) { m_icons.insert(url, icon); }

    bool contains(const QUrl &url) const { return m_icons.contains(url); }
    int count() const { return m_icons.count(); }
    void clear() { m_icons.clear(); }

private:
    FirstInsertedCache<QUrl, QIcon> m_icons;
};

} // namespace Pelk
