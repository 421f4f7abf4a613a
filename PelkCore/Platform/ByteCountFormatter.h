#pragma once

#include <QFlags>
#include <QString>

namespace Pelk {

// The one byte-count formatter of every view, in the desktop's "file" style: decimal units
// (1000 bytes to the kilobyte), the number in the user's locale, no unit larger than needed.
// Zero reads "Zero KB" (or "Zero bytes" where bytes are allowed); a count below 1 KB reads
// "1 KB" when bytes are not allowed, so a file with content never reads as empty. Kilobytes
// show no decimals, megabytes one, gigabytes and terabytes two; trailing zeros are dropped.
namespace ByteCountFormatter {

enum class Unit { bytes = 0x1, kilobytes = 0x2, megabytes = 0x4, gigabytes = 0x8, terabytes = 0x10 };
Q_DECLARE_FLAGS(Units, Unit)

inline constexpr Units allUnits = Units::fromInt(0x1f);
// The status strip's summaries: KB, MB and GB.
inline constexpr Units kilobytesToGigabytes = Units::fromInt(0x2 | 0x4 | 0x8);
// Transfer rows: bytes up to GB.
inline constexpr Units bytesToGigabytes = Units::fromInt(0x1 | 0x2 | 0x4 | 0x8);
// File rows: KB up to TB.
inline constexpr Units kilobytesToTerabytes = Units::fromInt(0x2 | 0x4 | 0x8 | 0x10);

// A negative count reads as zero.
QString format(qint64 bytes, Units units = allUnits);

} // namespace ByteCountFormatter

} // namespace Pelk

Q_DECLARE_OPERATORS_FOR_FLAGS(Pelk::ByteCountFormatter::Units)
