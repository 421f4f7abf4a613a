#pragma once

#include <QDateTime>
#include <QString>

namespace Pelk {

// Formats a date with a Unicode date pattern ("yyyy-MM-dd HH.mm", "EEE d MMM", quoted
// 'literal' text) in the fixed en_US_POSIX conventions and the user's time zone: the same
// text whatever the user's language, so names made from dates sort and parse the same.
namespace DatePattern {
QString format(const QDateTime &when, const QString &pattern);
}

} // namespace Pelk
