#include "TrashLog.h"

#include "AppServices.h"

namespace Pelk {

TrashLog &TrashLog::shared()
{
    return AppServices::current().trashLog();
}

void TrashLog::record(const QList<TrashedItem> &items)
{
    if (items.isEmpty())
        return;
    m_records += items;
    Q_EMIT recordsChanged();
}

} // namespace Pelk
