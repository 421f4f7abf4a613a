#pragma once

#include "PreviewMarkup.h"

#include "Previews/PreviewKind.h"

#include <QCache>
#include <QList>
#include <QPalette>

#include <memory>
#include <vector>

namespace Pelk {

// The lines a preview's text view shows, read one at a time as they come on screen: five
// million lines cost their numbers and offsets, never a widget, a text block or a layout each.
// A line longer than pieceLength is shown as several pieces stacked (each laid out alone), so
// one enormous line never costs one enormous layout; pieces are the view's unit of scrolling.
class PreviewLines
{
public:
    static constexpr qsizetype pieceLength = 1000;

    virtual ~PreviewLines() = default;

    virtual qsizetype count() const = 0;
    // The line's text with its runs; a line of plain text has none.
    virtual PreviewMarkup::StyledText line(qsizetype index, const QPalette &palette) const = 0;
    // The number shown in the gutter, or -1 for a source without numbers.
    virtual qint64 number(qsizetype index) const = 0;
    // The line's text without its runs, for copying.
    virtual QString plainText(qsizetype index) const = 0;
    // Forgets what was made for a palette (the colours changed).
    virtual void paletteChanged() {}

    // Pieces, over all lines.
    qsizetype pieceCount() const { return m_pieceCount; }
    struct Piece
    {
        qsizetype line = 0;
        qsizetype part = 0;  // 0 for the line's first piece
        qsizetype parts = 1; // pieces of the line
    };
    Piece pieceAt(qsizetype piece) const;
    qsizetype firstPieceOf(qsizetype line) const;
    // Where a piece starts and ends in its line's text of `length` characters.
    static std::pair<qsizetype, qsizetype> pieceRange(const Piece &piece, const QString &text);

    static std::unique_ptr<PreviewLines> code(HighlightedLines lines);
    static std::unique_ptr<PreviewLines> text(QString text);

protected:
    // Called once by the subclass's constructor with the length that decides each line's
    // pieces (its markup or its text).
    template<typename LengthOf>
    void countPieces(qsizetype lines, LengthOf lengthOf)
    {
        m_pieceCount = lines;
        for (qsizetype i = 0; i < lines; ++i) {
            const qsizetype length = lengthOf(i);
            if (length <= pieceLength)
                continue;
            const qsizetype parts = (length + pieceLength - 1) / pieceLength;
            m_long.push_back({i, i + m_pieceCount - lines, parts});
            m_pieceCount += parts - 1;
        }
    }

private:
    // Only lines of more than one piece are listed: a file of short lines has no table.
    struct LongLine
    {
        qsizetype line;
        qsizetype firstPiece;
        qsizetype parts;
    };
    std::vector<LongLine> m_long;
    qsizetype m_pieceCount = 0;
};

} // namespace Pelk
