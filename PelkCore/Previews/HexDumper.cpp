#include "HexDumper.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

namespace Pelk::HexDumper {

QString dump(QByteArrayView data, int bytesPerLine)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const qsizetype n = std::max(1, bytesPerLine);
    const qsizetype lines = (data.size() + n - 1) / n;
    const qsizetype lineLength = 8 + 2 + (3 * n - 1) + 2 + n + 1;
    QByteArray out;
    out.reserve(lines * lineLength);
    for (qsizetype offset = 0; offset < data.size(); offset += n) {
        const QByteArrayView chunk = data.sliced(offset, std::min(n, data.size() - offset));
        char number[16];
        const int written = std::snprintf(number, sizeof number, "%08llX", static_cast<unsigned long long>(offset));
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
    return QString::fromLatin1(out);
}

} // namespace Pelk::HexDumper
