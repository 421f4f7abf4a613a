#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace Pelk {

// The date texts of file rows and the inspector, in the current locale and the local time zone.
namespace FileListDateFormatting {
// First match wins: no date "—"; the day of `now` "Today, " + short time; the day before
// "Yesterday, " + short time; 2 to 6 days before: the weekday name; the year of `now`:
// "Mar 4"; otherwise "Mar 4, 2023". A future date that is not today shows as month and day.
QString shortRelative(const std::optional<QDateTime> &date, const QDateTime &now);
// Medium date and short time ("Mar 4, 2023, 9:41 AM"), for spoken row labels.
QString accessibilityText(const QDateTime &date);
} // namespace FileListDateFormatting

} // namespace Pelk
