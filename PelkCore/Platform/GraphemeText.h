#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace Pelk {

// Lengths of texts shown to people or sent to a model, counted in user-perceived characters
// (grapheme clusters: "é" written as "e" and a combining accent is one), never in bytes or
// UTF-16 units.
namespace GraphemeText {

qsizetype count(QStringView text);

// Where the first `limit` characters of `text` end (in UTF-16 units), or nothing when the text
// has no more than `limit` characters.
std::optional<qsizetype> endOfFirst(QStringView text, qsizetype limit);

struct Prefix
{
    QString text;     // at most `limit` characters
    bool cut = false; // more followed
    qsizetype characters = 0; // of `text`
};
// The first `limit` characters of UTF-8 bytes (bytes that are not UTF-8 become U+FFFD). The
// bytes are decoded piece by piece until the limit is passed, so a huge text is never decoded
// whole.
Prefix firstOfUtf8(QByteArrayView utf8, qsizetype limit);

} // namespace GraphemeText

} // namespace Pelk
