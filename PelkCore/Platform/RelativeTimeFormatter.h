#pragma once

#include <QDateTime>
#include <QString>

namespace Pelk {

// The one way a moment is written relative to now ("3 min. ago"), for every list that shows
// ages: search results, trash history, clipboard history, commit history, blame.
namespace RelativeTimeFormatter {

enum class UnitsStyle {
    // "now", "5 sec. ago", "3 min. ago", "2 hr. ago", "1 day ago", "4 days ago", "2 wk. ago",
    // "5 mo. ago", "1 yr. ago"; "in 2 hr." ahead of now.
    shortUnits,
    // "now", "5s ago", "3m ago", "2h ago", "1d ago", "2w ago", "5mo ago", "1y ago"; "in 2h".
    abbreviatedUnits,
};

QString format(const QDateTime &when, const QDateTime &now, UnitsStyle style = UnitsStyle::shortUnits);

} // namespace RelativeTimeFormatter

} // namespace Pelk
