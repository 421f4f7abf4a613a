/*
 * Splits terminal text into characters with a column and a width; a caller walks a line by
 * starting each call at the end and column the last one reached.
 */
#include "TerminalCluster.h"

#include "Terminal/TerminalCellWidth.h"

#include <algorithm>

namespace Pelk {

namespace {

char32_t scalarAt(QStringView text, qsizetype at, int &units)
{
    // A surrogate without its partner counts as one unit, so a walk over broken text still moves
    // on.
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode())) {
        units = 2;
        return QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    }
    units = 1;
    return unit;
}

} // namespace

TerminalCluster TerminalCluster::at(QStringView text, qsizetype at, int column)
{
    TerminalCluster cluster;
    cluster.begin = at;
    cluster.column = column;
    int units = 1;
    cluster.first = scalarAt(text, at, units);
    // A tab in column 3 takes 8 - 3 = 5 cells, one in column 8 all 8.
    cluster.width = cluster.first == U'\t' ? 8 - column % 8 : std::max(TerminalCellWidth::of(cluster.first), 1);
    qsizetype next = at + units;
    while (next < text.size()) {
        const char32_t mark = scalarAt(text, next, units);
        if (mark == U'\t' || TerminalCellWidth::of(mark) != 0)
            break;
        next += units;
    }
    cluster.end = next;
    return cluster;
}

QString TerminalCluster::cellsOf(QStringView text, int from, int to)
{
    QString taken;
    int column = 0;
    for (qsizetype at = 0; at < text.size();) {
        const TerminalCluster cluster = TerminalCluster::at(text, at, column);
        if (cluster.column >= to)
            break;
        // A wide character that starts left of `from` is left out whole, even if it reaches past
        // it.
        if (cluster.column >= from)
            taken += text.sliced(cluster.begin, cluster.size());
        column += cluster.width;
        at = cluster.end;
    }
    return taken;
}

} // namespace Pelk
