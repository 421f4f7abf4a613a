#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace Pelk {

// The short texts a preview summary shows of a preview: markup reduced to its text, a clock
// for a length in seconds, pixel dimensions. Numbers come from a stranger's file (ffprobe's
// answer): a value that is not a finite number of whole units a 64-bit integer can hold shows
// as "—", never as a made-up figure.
namespace PreviewFormatting {

// Drops everything from each "<" to the next ">" (both included), then replaces "&lt;", "&gt;"
// and "&amp;", each in one pass in that order. No other entity is decoded, and text escaped
// twice comes out escaped once ("&amp;lt;" gives "&lt;").
QString stripHTML(const QString &html);

// The value truncated toward zero, or nothing when it is not finite, negative or past 64 bits.
std::optional<qint64> wholeNumber(double value);

// Seconds as "m:ss" below an hour, else "h:mm:ss", truncated toward zero; "—" for a value
// wholeNumber refuses.
QString formatDuration(double seconds);

// "W×H" (U+00D7) of the truncated width and height; each that wholeNumber refuses reads "—".
QString formatDimensions(QSizeF size);

} // namespace PreviewFormatting

} // namespace Pelk
