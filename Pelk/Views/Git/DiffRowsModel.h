#pragma once

#include "Git/BlameLine.h"
#include "Git/UnifiedDiff.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>

namespace Pelk {

// The rows of the diff sheet, shared by both layouts. Unified, one column holds one row per
// shown line; side by side, column 0 is the old side ("Before") and column 1 the new side
// ("After"), a filler row standing where one side has no line. The diff is parsed once per
// text into line places within it (no string per line); a row's text is decoded only when a
// view asks for it, which a list with uniform rows does for the rows on screen.
class DiffRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // At most this many parsed lines are shown until the user asks for the rest.
    static constexpr int lineCap = 5000;

    enum Role {
        KindRole = Qt::UserRole + 1, // int(ParsedDiffLine::Kind); absent on a filler
        OldLineRole,                 // int, absent when the line has none
        NewLineRole,
        FillerRole,                  // bool: an empty cell of the side-by-side layout
        BlameTextRole,               // the blame cell's text: short commit id and author, or "·"
        BlameToolTipRole,            // author, " · ", full commit id; absent without an entry
    };

    explicit DiffRowsModel(QObject *parent = nullptr);

    void setDiff(const QByteArray &raw);
    // As above, with the text already parsed (parseDiff(raw)'s lines, made off the main thread).
    void setDiff(const QByteArray &raw, QList<ParsedDiffLine> lines);
    const QByteArray &raw() const { return m_raw; }
    const QList<ParsedDiffLine> &lines() const { return m_lines; }

    // The line cap: all lines when there are at most lineCap or showAll is set.
    void setShowAll(bool showAll);
    bool showAll() const { return m_showAll; }
    int shownLineCount() const;
    // Parsed lines past the cap (0 when nothing is cut).
    int remainingLineCount() const { return int(m_lines.size()) - shownLineCount(); }

    void setSideBySide(bool sideBySide);
    bool sideBySide() const { return m_sideBySide; }

    // Blame entries by line number of the work-tree file; the cells show while `visible` is
    // set and there is at least one entry.
    void setBlame(const QHash<int, BlameLine> &byNewLine, bool visible);
    bool blameShown() const { return m_blameVisible && !m_blame.isEmpty(); }
    // The entry of a row: context rows only, looked up by their new-side number.
    const BlameLine *blameFor(const ParsedDiffLine &line) const;

    // The line a cell shows, or nullptr for a filler.
    const ParsedDiffLine *lineAt(const QModelIndex &index) const;
    // The widest shown line in character columns (tabs expanded), for the horizontal extent.
    int maxTextColumns() const;

    static constexpr int tabWidth = 4;
    // A line's text for display, tabs expanded.
    static QString expandTabs(const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void reset(const std::function<void()> &change);
    void pairIfNeeded();

    QByteArray m_raw;
    QList<ParsedDiffLine> m_lines;
    SideBySideColumns m_pairs;
    bool m_paired = false;
    bool m_showAll = false;
    bool m_sideBySide = false;
    QHash<int, BlameLine> m_blame;
    bool m_blameVisible = false;
    mutable int m_maxColumns = -1; // -1: not yet measured for the shown lines
};

} // namespace Pelk
