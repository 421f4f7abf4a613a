/*
 * Cuts the text into views and trims each by moving two indexes, so only pieces that are kept get
 * copied.
 */
#include "TextLists.h"

namespace Pelk::TextLists {

QStringList pieces(const QString &text, QChar separator)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    QStringList result;
    for (const QStringView piece : QStringView(text).split(separator)) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        while (start < end && blank(piece.at(start)))
            ++start;
        while (end > start && blank(piece.at(end - 1)))
            --end;
        // A blank piece ends with start equal to end: "a, ,b" gives a and b.
        if (end > start)
            result.append(piece.mid(start, end - start).toString());
    }
    return result;
}

} // namespace Pelk::TextLists
