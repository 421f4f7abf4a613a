#pragma once

#include <QDateTime>

#include <optional>

namespace Pelk {

// The MS-DOS date and time words of ZIP headers, in the local time zone.
class DosDateTime
{
public:
    DosDateTime() = delete;

    struct Words
    {
        quint16 date = 0;
        quint16 time = 0;
    };

    // Encodes dates in the local time zone as it is when the encoder is made (once per
    // archive): QDateTime's conversion reads the zone's file again for every date. Seconds
    // round down to even; years before 1980 are stored as 1980 (same month, day and time),
    // years after 2106 as 2107.
    class Encoder
    {
    public:
        Encoder();
        Words operator()(const QDateTime &dateTime) const;
    };

    // Decodes dates in the local time zone as it is when the decoder is made (once per
    // archive). None when the month or day is 0 or the fields name no real moment (month 13,
    // hour 25...); a time near a change of the zone's offset (a skipped hour, one that comes
    // twice) is decoded as QDateTime decodes it.
    class Decoder
    {
    public:
        Decoder();
        std::optional<QDateTime> operator()(quint16 date, quint16 time) const;
    };

    // One date, the zone read for it alone.
    static Words encode(const QDateTime &dateTime) { return Encoder()(dateTime); }
    static std::optional<QDateTime> decode(quint16 date, quint16 time) { return Decoder()(date, time); }
};

} // namespace Pelk
