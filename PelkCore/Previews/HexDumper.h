#pragma once

#include <QByteArrayView>
#include <QString>

namespace Pelk {

// The classic dump: per line the offset in eight hexadecimal digits, the bytes as "%02X" pairs
// padded to a full line, and the printable ASCII characters ("." for the others).
namespace HexDumper {

// Every line ends with a line feed; no bytes give "". bytesPerLine is at least 1.
QString dump(QByteArrayView data, int bytesPerLine);

// The same lines in another dress: the comparison of two files shows lower-case digits and
// joins its lines without a line feed after the last.
struct Style
{
    bool lowerCase = false;
    bool lineFeedAfterLast = true;
};
QString dump(QByteArrayView data, int bytesPerLine, Style style);

} // namespace HexDumper

} // namespace Pelk
