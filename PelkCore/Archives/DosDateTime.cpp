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

DosDateTime::Decoder::Decoder()
{
    ::tzset();
}

namespace {

// The local zone's offset from UTC at t, in seconds.
std::optional<long> offsetAt(qint64 t)
{
    const time_t seconds = time_t(t);
    struct tm local{};
    if (!::localtime_r(&seconds, &local))
        return std::nullopt;
    return local.tm_gmtoff;
}

} // namespace

std::optional<QDateTime> DosDateTime::Decoder::operator()(quint16 date, quint16 time) const
{
    const int month = (date >> 5) & 0x0F;
    const int day = date & 0x1F;
    if (month == 0 || day == 0)
        return std::nullopt;
    const QDate d(1980 + (date >> 9), month, day);
    const QTime t((time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    // The fields read as UTC, less the zone's offset at that moment. Where the offset is the
    // same a day before and after, no other moment has these fields: the answer is QDateTime's,
    // without its reading the zone's file again for every date.
    constexpr qint64 unixEpochDay = 2440588;
    constexpr qint64 oneDay = 86400;
    const qint64 asUtc = (d.toJulianDay() - unixEpochDay) * oneDay + t.msecsSinceStartOfDay() / 1000;
    if (const std::optional<long> guess = offsetAt(asUtc)) {
        const std::optional<long> offset = offsetAt(asUtc - *guess);
        const qint64 moment = offset ? asUtc - *offset : 0;
        if (offset && offsetAt(moment) == offset && offsetAt(moment - oneDay) == offset && offsetAt(moment + oneDay) == offset)
            return QDateTime::fromSecsSinceEpoch(moment, Qt::UTC);
    }
    const QDateTime result(d, t, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace Pelk
