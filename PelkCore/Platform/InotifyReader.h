#pragma once

#include "InotifyHub.h"
#include "InotifyWatchTable.h"

#include <vector>

struct inotify_event;

namespace Pelk {

// The hub's reader thread (see InotifyHub): it reads the events of the hub's inotify instance,
// notes which subscriptions they concern (under the tables' lock), hands the hub the trees to
// walk and the paths to look at again, and makes the deliveries, each at most once per latency.
class InotifyReader
{
public:
    explicit InotifyReader(InotifyHub &hub);

    // Until the hub stops it (or the poll fails).
    void run();

private:
    void readEvents(InotifyHub::Heard &heard);
    // With the tables' lock held.
    void readEvent(const inotify_event &event, const InotifyWatchTable::Watch &watch, InotifyHub::Heard &heard);
    void takeToldChanges(); // when the hub told of changes found off this thread
    void noteChanged(const std::vector<quint64> &changed);
    int nextTimeoutMs();
    void deliverDue();
    void deliver(const std::vector<quint64> &ids);

    InotifyHub &m_hub;
    InotifyWatchTable &m_table;
};

} // namespace Pelk
