#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace Pelk {

// The inspector's date text: "—" for no date, else the file list's short relative text
// ("Today, 9:41 AM", "Yesterday, …", a weekday, "Mar 4", "Mar 4, 2023") against now.
namespace InspectorDateFormatting {
QString string(const std::optional<QDateTime> &date);
QString string(const std::optional<QDateTime> &date, const QDateTime &now);
} // namespace InspectorDateFormatting

} // namespace Pelk
