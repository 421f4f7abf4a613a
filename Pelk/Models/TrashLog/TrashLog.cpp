#include "TrashLog.h"

namespace Pelk {

TrashLog &TrashLog::shared()
{
    static TrashLog *log = new TrashLog;
    return *log;
}

void TrashLog::record(const QList<TrashedItem> &items)
{
    if (items.isEmpty())
        return;
    m_records += items;
    Q_EMIT recordsChanged();
}

} // namespace Pelk
