#include "DosDateTime.h"

#include <algorithm>

namespace Pelk {

DosDateTime::Words DosDateTime::encode(const QDateTime &dateTime)
{
    const QDateTime local = dateTime.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int year = std::clamp(d.year(), 1980, 2107);
    Words words;
    words.date = quint16((((year - 1980) & 0x7F) << 9) | ((d.month() & 0x0F) << 5) | (d.day() & 0x1F));
    words.time = quint16(((t.hour() & 0x1F) << 11) | ((t.minute() & 0x3F) << 5) | ((t.second() / 2) & 0x1F));
    return words;
}

std::optional<QDateTime> DosDateTime::decode(quint16 date, quint16 time)
{
    const int month = (date >> 5) & 0x0F;
    const int day = date & 0x1F;
    if (month == 0 || day == 0)
        return std::nullopt;
    const QDate d(1980 + (date >> 9), month, day);
    const QTime t((time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    const QDateTime result(d, t, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace Pelk
