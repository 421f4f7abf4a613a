/*
 * Builds the whole dump as Latin-1 bytes in one buffer, line by line, and converts it to a QString
 * once at the end. The shorter overload only supplies the default Style.
 */
#include "HexDumper.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

namespace Pelk::HexDumper {

QString dump(QByteArrayView data, int bytesPerLine)
{
    return dump(data, bytesPerLine, Style{});
}

QString dump(QByteArrayView data, int bytesPerLine, Style style)
{
    const char *digits = style.lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    const qsizetype n = std::max(1, bytesPerLine);
    // Rounded up, so a partial last line counts: 33 bytes at 16 a line give 48 / 16 = 3.
    const qsizetype lines = (data.size() + n - 1) / n;
    // Offset, gap, pairs with single spaces between, gap, characters, line feed: 76 for 16 bytes.
    // It only sizes the reservation; longer offsets just make the buffer grow.
    const qsizetype lineLength = 8 + 2 + (3 * n - 1) + 2 + n + 1;
    QByteArray out;
    out.reserve(lines * lineLength);
    for (qsizetype offset = 0; offset < data.size(); offset += n) {
        const QByteArrayView chunk = data.sliced(offset, std::min(n, data.size() - offset));
        char number[16];
        const int written = std::snprintf(number, sizeof number, style.lowerCase ? "%08llx" : "%08llX", static_cast<unsigned long long>(offset));
        out.append(number, written);
        out.append("  ");
        for (qsizetype i = 0; i < n; ++i) {
            if (i > 0)
                out.append(' ');
            if (i < chunk.size()) {
                const uchar byte = uchar(chunk[i]);
                out.append(digits[byte >> 4]);
                out.append(digits[byte & 0xF]);
            } else {
                out.append("  ");
            }
        }
        out.append("  ");
        for (char c : chunk)
            out.append(uchar(c) >= 0x20 && uchar(c) <= 0x7E ? c : '.');
        out.append('\n');
    }
    if (!style.lineFeedAfterLast && !out.isEmpty())
        out.chop(1);
    return QString::fromLatin1(out);
}

} // namespace Pelk::HexDumper
