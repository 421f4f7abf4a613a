#include "DosDateTime.h"

#include <algorithm>
#include <ctime>

namespace Pelk {

DosDateTime::Encoder::Encoder()
{
    ::tzset(); // localtime_r reads the zone only the first time; the zone now is the one wanted
}

DosDateTime::Words DosDateTime::Encoder::operator()(const QDateTime &dateTime) const
{
    const qint64 ms = dateTime.toMSecsSinceEpoch();
    const time_t seconds = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    struct tm local{};
    if (!::localtime_r(&seconds, &local)) {
        local = tm{}; // no such moment: the format's first day
        local.tm_mday = 1;
        local.tm_year = 80;
    }
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    const int month = local.tm_mon + 1;
    Words words;
    words.date = quint16((((year - 1980) & 0x7F) << 9) | ((month & 0x0F) << 5) | (local.tm_mday & 0x1F));
    words.time = quint16(((local.tm_hour & 0x1F) << 11) | ((local.tm_min & 0x3F) << 5) | ((local.tm_sec / 2) & 0x1F));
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
