#pragma once

#include <QString>
#include <QStringView>

namespace Pelk {

// One character as the grid lays it out: its first scalar and the marks after it, at a column,
// over its cells (a tab to the next stop, a mark with nothing before it over one cell). The
// output view draws, selects and wraps a row's text by these.
struct TerminalCluster
{
    qsizetype begin = 0;
    qsizetype end = 0;
    int column = 0;
    int width = 1;
    char32_t first = 0;

    qsizetype size() const { return end - begin; }

    // The character that starts at unit `at` of text, in column `column`.
    static TerminalCluster at(QStringView text, qsizetype at, int column);
    // The part of text whose characters start in the columns from `from` up to (not including) `to`.
    static QString cellsOf(QStringView text, int from, int to);
};

} // namespace Pelk
