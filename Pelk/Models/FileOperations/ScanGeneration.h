#pragma once

#include <QtGlobal>

namespace Pelk {

// Tells the current scan of a sheet from the ones it replaced or cancelled. Each start takes
// a new number; a scan's results, progress and its clearing of the running state count only
// while its number is still the current one, so a stale scan that ends late never hides a
// newer one's progress nor overwrites its counters.
class ScanGeneration
{
public:
    quint64 begin() { return ++m_current; }
    // Ends the current scan's claim (Cancel, closing): everything still in flight is stale.
    void invalidate() { ++m_current; }
    bool isCurrent(quint64 generation) const { return generation == m_current; }

private:
    quint64 m_current = 0;
};

} // namespace Pelk
