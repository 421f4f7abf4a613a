#pragma once

#include "TerminalRowPainter.h"

#include "Terminal/TerminalScreen.h"

#include <QAbstractScrollArea>
#include <QSizeF>
#include <QString>

#include <utility>
#include <QTimer>

#include <memory>
#include <unordered_map>
#include <vector>

namespace Pelk {

// The session's output drawn cell by cell: every character at its column of the grid (a wide
// one over two cells, combining marks on their character), so what the shell lays out for its
// COLUMNS and LINES is what shows. Two parts: the screen's lines (scrollback and screen, read
// from the TerminalScreen as they are drawn) and a text after them (an echo line, a one-shot
// command's output, the welcome), the text wrapped at the grid's width.
//
// A frame draws only what changed: the view follows the end by moving what is already drawn
// and redraws the rows whose lines have a version it has not drawn. Plain text, never markup;
// selectable with the mouse and copied with the standard keys or the context menu; a selection
// stays with its lines while output arrives. 8 points of padding on every side.
class TerminalOutputView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int padding = 8;

    explicit TerminalOutputView(QWidget *parent = nullptr);

    // The text alone, in place of the screen's lines.
    void showText(const QString &text);
    // The screen's lines, then text joined to the last of them; called again after every
    // frame of output. Both scroll to the end.
    void showScreen(const std::shared_ptr<TerminalScreen> &screen, const QString &text);
    // What shows while there is nothing else (no line, no text).
    void setPlaceholder(const QString &text);
    // Whether the program's cursor shows (as a block on its cell, while the program shows it):
    // the view of a session whose foreground is a program the user types into.
    void setCursorShown(bool shown);
    bool cursorShown() const { return m_cursorLine >= 0; }

    // One cell: the font's advance and its line spacing.
    QSizeF cellSize() const { return {m_cellWidth, qreal(m_lineHeight)}; }
    // The room the text has at the current size: inside the padding, beside the room kept for
    // the scroll bar (kept whether it shows or not, so the columns never change with it).
    QSizeF textArea() const;
    int visibleRows() const;

    // Everything shown as text: its lines joined with LF (a wrapped line is one line).
    QString shownText() const;
    // The last rows shown (at most count), the same way.
    QString endText(int count) const;
    bool hasSelection() const;
    QString selectedText() const;
    void selectAll();
    void scrollToEnd();
    // The time a frame may spend shaping characters it has not drawn before: what is left
    // over shows a moment later (tests make it small).
    void setShapingAllowance(qint64 nanoseconds) { m_rowPainter.setShapingAllowance(nanoseconds); }
    // The main thread's time spent painting since the last call (what a frame's layout left
    // for later): a frame's cost is its layout and its paint.
    qint64 takePaintNs() { return std::exchange(m_paintNs, 0); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct TextRow
    {
        QString text;
        bool continues = false; // wrapped: the rest of the row before it
    };
    // A place between cells: the row's number and a column.
    struct Place
    {
        qint64 row = 0;
        int column = 0;
        auto operator<=>(const Place &) const = default;
    };
    struct Row
    {
        qint64 number = 0;
        quint64 version = 0;
        QString text;
        bool continues = false;
    };

    void measure();
    void layOut(bool toEnd);
    void wrapText(const QString &text);
    qint64 firstRow() const;
    qint64 endRow() const;
    qint64 screenEnd() const { return m_range.end - (m_joinsLast ? 1 : 0); }
    quint64 textRowVersion() const;
    std::vector<Row> rows(qint64 first, qint64 end) const;
    void moveTo(qint64 top);
    void redrawChangedRows();
    // The fallback fonts looked up ahead of the output that needs them, one a tick.
    void prepareFallback()
    {
        if (!m_rowPainter.prepareFallback())
            m_preparingFallback.stop();
    }
    QRect textRect() const;
    QRect rowRect(qint64 number) const;
    Place placeAt(QPoint point, bool roundToNearest) const;
    bool drawRow(QPainter &painter, const Row &row, int y);
    void drawCursor(QPainter &painter, const Row &row, int y);
    void placeCursor(const TerminalScreen::Reading *reading);
    void takeLines(const TerminalScreen::Reading *reading);
    void copySelection() const;

    static constexpr int retryMs = 2;
    // After a frame that left characters out: about three times the allowance for shaping.
    static constexpr int finishMs = 40;

    std::shared_ptr<TerminalScreen> m_screen;
    TerminalScreen::Range m_range;
    // The screen's lines on view as the last frame read them, by number.
    std::unordered_map<qint64, TerminalScreen::Line> m_lines;
    // A frame that found the screen being fed runs again a moment later.
    QTimer m_retry;
    bool m_retryToEnd = false;
    // Rows drawn without some of their characters are drawn again when this fires.
    QTimer m_finishRows;
    QTimer m_preparingFallback;
    QString m_text;
    quint64 m_textVersion = 0;
    QString m_placeholder;
    bool m_showingPlaceholder = false;
    // The text part as rows, and what they were made from.
    std::vector<TextRow> m_textRows;
    bool m_joinsLast = false;
    quint64 m_joinedVersion = 0;
    int m_wrapColumns = 0;
    quint64 m_textMadeFrom = ~quint64(0);
    quint64 m_textLayout = 0; // grows with every new set of text rows and every move of them

    qreal m_cellWidth = 7;
    int m_lineHeight = 16;
    int m_ascent = 12;
    TerminalRowPainter m_rowPainter;

    bool m_cursorWanted = false;
    qint64 m_cursorLine = -1; // the line the cursor is drawn on, -1 for none
    int m_cursorColumn = 0;

    qint64 m_top = 0;
    qint64 m_paintNs = 0;
    std::unordered_map<qint64, quint64> m_painted; // row number -> the version drawn
    Place m_anchor;
    Place m_cursor;
    bool m_selecting = false;
};

} // namespace Pelk
