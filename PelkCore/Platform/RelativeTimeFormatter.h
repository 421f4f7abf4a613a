#pragma once

#include <QDateTime>
#include <QString>

namespace Pelk {

// The one way a moment is written relative to now ("3 min. ago"), for every list that shows
// ages: search results, trash history, clipboard history, commit history, blame, the last
// update check.
namespace RelativeTimeFormatter {

enum class UnitsStyle {
    // "now", "5 sec. ago", "3 min. ago", "2 hr. ago", "1 day ago", "4 days ago", "2 wk. ago",
    // "5 mo. ago", "1 yr. ago"; "in 2 hr." ahead of now.
    shortUnits,
    // "now", "5s ago", "3m ago", "2h ago", "1d ago", "2w ago", "5mo ago", "1y ago"; "in 2h".
    abbreviatedUnits,
    // "now", "5 seconds ago", "1 minute ago", "2 hours ago", "1 day ago", "2 weeks ago",
    // "5 months ago", "1 year ago"; "in 2 hours".
    fullUnits,
};

QString format(const QDateTime &when, const QDateTime &now, UnitsStyle style = UnitsStyle::shortUnits);

} // namespace RelativeTimeFormatter

} // namespace Pelk
