/*
 * Shows numbered rows, the screen's lines first and the wrapped text after them, so that new
 * output repaints only rows that differ from what is drawn. New content, a resize, a font change
 * and scrolling all lead to layOut, which reads the screen, makes the text rows, sets the scroll
 * bar, moves the view and asks for repaints. paintEvent draws from the lines layOut kept and notes
 * each row's version in m_painted, which the next layOut compares. The mouse and Select All set
 * two places, and the selection between them is painted and copied.
 */
#include "TerminalOutputView.h"

#include "TerminalCluster.h"

#include "Terminal/TerminalCellWidth.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace Pelk {

namespace {

// Versions of rows that are not lines of the screen: the text's rows (the layout's count with
// the top bit set, so never a line's version) and a row with nothing on it.
constexpr quint64 kTextRow = quint64(1) << 63;
constexpr quint64 kBlankRow = quint64(1) << 62;
// What a row drawn without some of its characters is marked as having shown: no version is it,
// so the row is drawn again.
constexpr quint64 kUnfinishedRow = quint64(1) << 61;

} // namespace

TerminalOutputView::TerminalOutputView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Every paint fills what it repaints: the rows drawn can be moved on screen as they are.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_retry.setSingleShot(true);
    // The flag is cleared before layOut runs, so a try that finds the screen busy again can set it
    // anew.
    connect(&m_retry, &QTimer::timeout, this, [this] { layOut(std::exchange(m_retryToEnd, false)); });
    m_finishRows.setSingleShot(true);
    connect(&m_finishRows, &QTimer::timeout, this, &TerminalOutputView::redrawChangedRows);
    connect(&m_preparingFallback, &QTimer::timeout, this, &TerminalOutputView::prepareFallback);
    measure();
}

void TerminalOutputView::showText(const QString &text)
{
    // The version test lets the same text through when the rows were last made from something
    // else, such as the placeholder.
    if (!m_screen && text == m_text && m_textMadeFrom == m_textVersion)
        return;
    m_screen.reset();
    m_lines.clear();
    if (text != m_text) {
        m_text = text;
        ++m_textVersion;
    }
    layOut(true);
}

void TerminalOutputView::showScreen(const std::shared_ptr<TerminalScreen> &screen, const QString &text)
{
    // What was drawn and read is kept by row number and version. Another screen can have the same
    // numbers and versions for other lines, so both maps start empty for it.
    if (screen != m_screen) {
        m_painted.clear();
        m_lines.clear();
    }
    m_screen = screen;
    if (text != m_text) {
        m_text = text;
        ++m_textVersion;
    }
    // Runs even when screen and text are the same, because the screen's lines may have changed
    // since the last frame.
    layOut(true);
}

void TerminalOutputView::setCursorShown(bool shown)
{
    if (shown == m_cursorWanted)
        return;
    m_cursorWanted = shown;
    layOut(false);
}

// The rows the cursor leaves and comes to are drawn again.
void TerminalOutputView::placeCursor(const TerminalScreen::Reading *reading)
{
    qint64 line = -1;
    int column = 0;
    if (m_cursorWanted && reading) {
        const TerminalScreen::Cursor cursor = reading->cursor();
        // A cursor on a line before the range has no row here and counts as hidden.
        if (cursor.visible && cursor.line >= m_range.first) {
            line = cursor.line;
            column = cursor.column;
        }
    }
    if (line == m_cursorLine && column == m_cursorColumn)
        return;
    // Runs after moveTo, so rowRect gives the place where the old block is now, not where it was
    // painted.
    if (m_cursorLine >= 0)
        viewport()->update(rowRect(m_cursorLine));
    m_cursorLine = line;
    m_cursorColumn = column;
    if (m_cursorLine >= 0)
        viewport()->update(rowRect(m_cursorLine));
}

void TerminalOutputView::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    // No rows are ever marked as made from this value (they carry the text's version or one less
    // than this), so the next layOut wraps again even if the text is the same.
    m_textMadeFrom = ~quint64(0);
    layOut(false);
}

QSizeF TerminalOutputView::textArea() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return {qreal(width() - 2 * frameWidth() - bar - 2 * padding), qreal(height() - 2 * frameWidth() - 2 * padding)};
}

int TerminalOutputView::visibleRows() const
{
    // Only whole rows count: a text area 410 high with rows of 16 has 25. A view too low for one
    // row still has one, which the scrolling and clamping below rely on.
    return std::max(1, int(std::floor(textArea().height() / m_lineHeight)));
}

void TerminalOutputView::measure()
{
    // Characters stand in cells: no kerning moves one towards the next.
    if (font().kerning()) {
        QFont unkerned = font();
        unkerned.setKerning(false);
        setFont(unkerned); // comes back here through the font change
        return;
    }
    const QFontMetricsF metrics(font());
    // At least 1, as widths are divided by it; the line height below has the same floor. That
    // height is a whole number of pixels, so moving the view by rows shifts the drawn picture
    // exactly.
    m_cellWidth = std::max(metrics.horizontalAdvance(QLatin1Char('M')), 1.0);
    const QFontMetrics whole(font());
    m_lineHeight = std::max(whole.lineSpacing(), 1);
    m_ascent = whole.ascent();
    m_rowPainter.setFont(font(), m_cellWidth, viewport());
    // Starts again with every font; prepareFallback stops the timer once the row painter reports
    // nothing more to prepare.
    m_preparingFallback.start(TerminalRowPainter::preparingIntervalMs);
}

qint64 TerminalOutputView::firstRow() const
{
    return m_range.first;
}

qint64 TerminalOutputView::endRow() const
{
    return screenEnd() + qint64(m_textRows.size());
}

quint64 TerminalOutputView::textRowVersion() const
{
    // All text rows share one version, so a new layout of the text draws every one of them on view
    // again.
    return kTextRow | m_textLayout;
}

// The rows of a text: one per line, a line longer than the grid is wide going on in the rows
// after it.
void TerminalOutputView::wrapText(const QString &text)
{
    m_textRows.clear();
    if (text.isEmpty())
        return; // no text, no row (an empty line is a row: "a\n" ends in one)
    const QStringView all(text);
    qsizetype lineStart = 0;
    while (true) {
        qsizetype lineEnd = all.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = all.size();
        const QStringView line = all.sliced(lineStart, lineEnd - lineStart);
        qsizetype rowStart = 0;
        int column = 0;
        bool continues = false;
        for (qsizetype at = 0; at < line.size();) {
            // Measured from the start of the row, not of the line, so columns and tab stops begin
            // again at 0 after a wrap. The cluster's end is therefore relative to rowStart and is
            // added back to it below.
            const TerminalCluster cluster = TerminalCluster::at(line.sliced(rowStart), at - rowStart, column);
            // With 5 columns, a wide character after "abcd" would reach 4 + 2 = 6, so "abcd"
            // becomes a row and the character starts the next one. The test for column > 0 lets a
            // character wider than the grid have a row to itself; without it the loop would never
            // get past that character.
            if (column > 0 && column + cluster.width > m_wrapColumns) {
                m_textRows.push_back({line.sliced(rowStart, at - rowStart).toString(), continues});
                rowStart = at;
                column = 0;
                continues = true;
                continue;
            }
            column += cluster.width;
            at = rowStart + cluster.end;
        }
        m_textRows.push_back({line.sliced(rowStart).toString(), continues});
        if (lineEnd == all.size())
            break;
        lineStart = lineEnd + 1;
    }
}

// Reads where the screen's lines are now, makes the text's rows anew when what they show
// changed, and places the view: at the end when asked (or when it was there). While the reader
// thread is feeding the screen this waits for nothing: it runs again 2 ms later.
void TerminalOutputView::layOut(bool toEnd)
{
    std::optional<TerminalScreen::Reading> reading;
    if (m_screen) {
        // Taken before any member of the last frame changes: when the screen is busy, the range,
        // the rows and the kept lines still belong together and can be painted as they are.
        reading = m_screen->tryRead();
        if (!reading) {
            // Remembers a request for the end across failed tries, since the retry itself knows
            // only this flag.
            m_retryToEnd = m_retryToEnd || toEnd;
            if (!m_retry.isActive())
                m_retry.start(retryMs);
            return;
        }
    }
    m_retry.stop();
    toEnd = toEnd || std::exchange(m_retryToEnd, false);
    const TerminalScreen::Range range = reading ? reading->range() : TerminalScreen::Range{};
    const bool joins = reading && !m_text.isEmpty() && range.end > range.first;
    TerminalScreen::Line joined;
    if (joins)
        joined = reading->line(range.end - 1);
    const bool placeholder = range.first == range.end && m_text.isEmpty();
    const int columns = std::max(1, int(std::floor(textArea().width() / m_cellWidth)));
    // The placeholder gets a mark of its own, so changing between it and an empty text makes the
    // rows anew.
    const quint64 madeFrom = placeholder ? ~quint64(0) - 1 : m_textVersion;
    // Wrapping is skipped while none of its inputs changed. The joined line's version is one of
    // them, because a change to that line changes the first text row.
    if (joins != m_joinsLast || joined.version != m_joinedVersion || columns != m_wrapColumns
        || madeFrom != m_textMadeFrom || placeholder != m_showingPlaceholder) {
        m_wrapColumns = columns;
        wrapText(placeholder ? m_placeholder : joins ? joined.text + m_text : m_text);
        m_joinedVersion = joined.version;
        m_textMadeFrom = madeFrom;
        m_showingPlaceholder = placeholder;
        ++m_textLayout;
    }
    // Read before the range and the join flag change, as screenEnd() is worked out from both.
    const qint64 oldScreenEnd = screenEnd();
    m_range = range;
    m_joinsLast = joins;
    // Painted versions are kept by row number: if text rows 10 and 11 become 11 and 12, row 11
    // would otherwise look already drawn while it shows the former second row.
    if (screenEnd() != oldScreenEnd)
        ++m_textLayout; // the text's rows have other numbers now

    QScrollBar *bar = verticalScrollBar();
    const int visible = visibleRows();
    const qint64 most = std::max<qint64>(endRow() - firstRow() - visible, 0);
    {
        // The bar's value signal would lead through scrollContentsBy back into layOut in the
        // middle of this frame.
        const QSignalBlocker quiet(bar);
        // Asked before the range grows: at 40 of 40, five new rows take the view to 45, while a
        // reader at 30 of 40 stays at 30.
        const bool atEnd = bar->value() >= bar->maximum();
        bar->setRange(0, int(std::min<qint64>(most, INT_MAX)));
        bar->setPageStep(visible);
        bar->setSingleStep(1);
        if (toEnd || atEnd)
            bar->setValue(bar->maximum());
    }
    // The bar counts from the first row, not from 0: value 30 with first row 100 puts row 130 on
    // top. The order of these calls matters: taking lines needs the new top, comparing versions
    // needs the lines, and placing the cursor needs the moved view.
    moveTo(firstRow() + bar->value());
    takeLines(reading ? &*reading : nullptr);
    redrawChangedRows();
    placeCursor(reading ? &*reading : nullptr);
}

// The screen's lines on view, read while the screen is held: a line whose version the view
// has is not read again. Painting draws from these.
void TerminalOutputView::takeLines(const TerminalScreen::Reading *reading)
{
    const qint64 from = std::max(m_top, firstRow());
    const qint64 to = std::min(m_top + visibleRows(), screenEnd());
    // Lines that left the view are dropped, so the map never holds more than a view's worth,
    // however long the scrollback is.
    std::erase_if(m_lines, [from, to](const auto &entry) { return entry.first < from || entry.first >= to; });
    if (!reading || from >= to)
        return;
    const std::vector<quint64> versions = reading->versions(from, to);
    for (qint64 number = from; number < to; ++number) {
        const quint64 version = versions[std::size_t(number - from)];
        const auto known = m_lines.find(number);
        if (known == m_lines.end() || known->second.version != version)
            m_lines[number] = reading->line(number);
    }
}

std::vector<TerminalOutputView::Row> TerminalOutputView::rows(qint64 first, qint64 end) const
{
    std::vector<Row> found;
    // Callers may ask past either end; the range is cut to the rows there are, and an empty one
    // gives no rows.
    first = std::max(first, firstRow());
    end = std::min(end, endRow());
    if (end <= first)
        return found;
    found.reserve(std::size_t(end - first));
    const qint64 screenTo = std::min(end, screenEnd());
    if (m_screen && first < screenTo) {
        // Lines on view come from what the last frame read; others (a copy, a selection above
        // the view) are read now.
        bool cached = true;
        // One missing line is enough to have the whole stretch read from the screen, in a single
        // call.
        for (qint64 number = first; number < screenTo && cached; ++number)
            cached = m_lines.contains(number);
        if (cached) {
            for (qint64 number = first; number < screenTo; ++number) {
                const TerminalScreen::Line &line = m_lines.at(number);
                found.push_back({line.number, line.version, line.text, false});
            }
        } else {
            for (TerminalScreen::Line &line : m_screen->lines(first, screenTo))
                found.push_back({line.number, line.version, std::move(line.text), false});
        }
    }
    for (qint64 number = std::max(first, screenEnd()); number < end; ++number) {
        const TextRow &row = m_textRows[std::size_t(number - screenEnd())];
        found.push_back({number, textRowVersion(), row.text, row.continues});
    }
    return found;
}

QRect TerminalOutputView::textRect() const
{
    return QRect(0, padding, viewport()->width(), visibleRows() * m_lineHeight);
}

QRect TerminalOutputView::rowRect(qint64 number) const
{
    // With padding 8, rows of 16 and row 100 on top, row 103 starts at 8 + 3 * 16 = 56. Numbers
    // off the view give a rectangle outside it.
    return QRect(0, padding + int(number - m_top) * m_lineHeight, viewport()->width(), m_lineHeight);
}

// What is drawn moves with the rows (a copy on screen, not a redraw); only rows that come into
// view are drawn, and everything when the move is longer than the view.
void TerminalOutputView::moveTo(qint64 top)
{
    const qint64 rowsMoved = top - m_top;
    m_top = top;
    if (rowsMoved == 0)
        return;
    // Painted versions stay right after a scroll because they go by row number, not by position.
    // Going from row 100 to 103 with rows of 16 moves the picture up by 48 pixels, and Qt asks for
    // a paint of the strip laid bare.
    if (std::abs(rowsMoved) < visibleRows() && !m_painted.empty()) {
        viewport()->scroll(0, int(-rowsMoved * m_lineHeight), textRect());
    } else {
        m_painted.clear();
        viewport()->update();
    }
}

// Rows whose line (or text) is not what was drawn for them are drawn again; the rest stays.
void TerminalOutputView::redrawChangedRows()
{
    const int visible = visibleRows();
    const qint64 end = m_top + visible;
    const qint64 screenFrom = std::max(m_top, firstRow());
    const qint64 screenTo = std::min(end, screenEnd());
    for (qint64 number = m_top; number < end; ++number) {
        quint64 version = kBlankRow;
        if (number >= screenFrom && number < screenTo) {
            const auto line = m_lines.find(number);
            version = line != m_lines.end() ? line->second.version : 0;
        }
        else if (number >= screenEnd() && number < endRow())
            version = textRowVersion();
        const auto drawn = m_painted.find(number);
        // Only asks for a repaint; m_painted takes the new version in paintEvent, so a row that
        // has not been painted yet still counts as changed in the next frame.
        if (drawn == m_painted.end() || drawn->second != version)
            viewport()->update(rowRect(number));
    }
    // The pixels of rows off the view are gone, so their versions are forgotten and they are drawn
    // anew when they return.
    std::erase_if(m_painted, [this, end](const auto &entry) { return entry.first < m_top || entry.first >= end; });
}

void TerminalOutputView::paintEvent(QPaintEvent *event)
{
    QElapsedTimer painting;
    painting.start();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const int visible = visibleRows();
    // Turns the area to paint into row indexes: with padding 8 and rows of 16, pixels 40 to 71 are
    // rows 2 to 3. An area wholly below the last row ends the paint after the background fill.
    const int from = std::max(0, (event->rect().top() - padding) / m_lineHeight);
    const int to = std::min(visible - 1, (event->rect().bottom() - padding) / m_lineHeight);
    if (to < from)
        return;
    const std::vector<Row> shown = rows(m_top + from, m_top + to + 1);
    m_rowPainter.beginFrame();
    // Walks the found rows in step with the view; both go up by number, so an index without a
    // match is a blank row.
    auto next = shown.begin();
    for (int index = from; index <= to; ++index) {
        const qint64 number = m_top + index;
        if (next != shown.end() && next->number == number) {
            const bool whole = drawRow(painter, *next, padding + index * m_lineHeight);
            if (number == m_cursorLine)
                drawCursor(painter, *next, padding + index * m_lineHeight);
            // An unfinished row's mark differs from its version, so redrawChangedRows picks it up
            // when the timer fires. One timer serves all such rows of a frame.
            m_painted[number] = whole ? next->version : kUnfinishedRow;
            // The rest a moment later, leaving the main thread to others meanwhile.
            if (!whole && !m_finishRows.isActive())
                m_finishRows.start(finishMs);
            ++next;
        } else {
            // The cursor can stand on a row that has no content, where it is drawn as a bare
            // block.
            if (number == m_cursorLine)
                drawCursor(painter, Row{number, 0, QString(), false}, padding + index * m_lineHeight);
            m_painted[number] = kBlankRow;
        }
    }
    m_paintNs += painting.nsecsElapsed();
}

// The selection's band under the row's characters. False when some were left for later.
bool TerminalOutputView::drawRow(QPainter &painter, const Row &row, int y)
{
    const Place from = std::min(m_anchor, m_cursor);
    const Place to = std::max(m_anchor, m_cursor);
    if (from != to && row.number >= from.row && row.number <= to.row) {
        const int first = row.number == from.row ? from.column : 0;
        // Rows before the last are marked to the view's right edge. From row 5, column 3 to row 7,
        // column 4, with cells 7 wide, row 5 is marked from 29 to the edge, row 6 from 8 to the
        // edge and row 7 from 8 to 36. Select All's INT_MAX column is multiplied as a qreal, so it
        // cannot overflow.
        const qreal right = row.number == to.row ? padding + to.column * m_cellWidth : viewport()->width();
        const QRectF band(padding + first * m_cellWidth, y, right - padding - first * m_cellWidth, m_lineHeight);
        painter.fillRect(band, palette().color(QPalette::Highlight));
    }
    return m_rowPainter.draw(painter, row.text, padding, y + m_ascent);
}

// A block in the text's colour over the cursor's cell, the character under it in the
// background's.
void TerminalOutputView::drawCursor(QPainter &painter, const Row &row, int y)
{
    // Empty past the end of the row and on the second cell of a wide character, where the block is
    // one cell wide. On the first cell of a wide character it covers both.
    const QString under = TerminalCluster::cellsOf(row.text, m_cursorColumn, m_cursorColumn + 1);
    const int width = under.isEmpty() ? 1 : std::max(TerminalCellWidth::of(under.toUcs4().value(0)), 1);
    painter.fillRect(QRectF(padding + m_cursorColumn * m_cellWidth, y, width * m_cellWidth, m_lineHeight),
                     palette().color(QPalette::Text));
    if (!under.isEmpty() && under != QLatin1String(" ")) {
        painter.setPen(palette().color(QPalette::Base));
        painter.drawText(QPointF(padding + m_cursorColumn * m_cellWidth, y + m_ascent), under);
        // The same painter goes on to the rows below, which need the text colour again.
        painter.setPen(palette().color(QPalette::Text));
    }
}

QString TerminalOutputView::shownText() const
{
    return endText(INT_MAX);
}

QString TerminalOutputView::endText(int count) const
{
    const qint64 first = std::max(firstRow(), endRow() - count);
    QString text;
    bool firstRowTaken = true;
    for (const Row &row : rows(first, endRow())) {
        // A wrapped row gets no line break before it: the rows "abcd", "ef" (continuing) and "g"
        // give "abcdef" and "g" as two lines.
        if (!firstRowTaken && !row.continues)
            text += u'\n';
        text += row.text;
        firstRowTaken = false;
    }
    return text;
}

bool TerminalOutputView::hasSelection() const
{
    return m_anchor != m_cursor;
}

QString TerminalOutputView::selectedText() const
{
    const Place from = std::min(m_anchor, m_cursor);
    const Place to = std::max(m_anchor, m_cursor);
    if (from == to)
        return QString();
    QString text;
    bool firstRowTaken = true;
    for (const Row &row : rows(from.row, to.row + 1)) {
        if (!firstRowTaken && !row.continues)
            text += u'\n';
        firstRowTaken = false;
        // Only the first and last rows are cut at a column; those between are taken whole, as
        // INT_MAX lies past any character.
        text += TerminalCluster::cellsOf(row.text, row.number == from.row ? from.column : 0,
                        row.number == to.row ? to.column : INT_MAX);
    }
    return text;
}

void TerminalOutputView::selectAll()
{
    m_anchor = {firstRow(), 0};
    // The end is fixed to the last row of this moment, so rows that arrive later are not part of
    // the selection.
    m_cursor = {endRow() - 1, INT_MAX};
    viewport()->update();
}

void TerminalOutputView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TerminalOutputView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Every row on view then counts as not drawn, and layOut asks for all of them.
    m_painted.clear();
    layOut(false);
}

void TerminalOutputView::scrollContentsBy(int, int)
{
    // The distances are not needed: layOut reads the bar's value and moves what is drawn by
    // itself.
    layOut(false);
}

void TerminalOutputView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure();
        // A row's version says nothing of the font, so rows drawn in the old one have to be
        // forgotten.
        m_painted.clear();
        layOut(false);
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

// Between the cells nearest the point (a drag), or the cell under it (a word).
TerminalOutputView::Place TerminalOutputView::placeAt(QPoint point, bool roundToNearest) const
{
    // A point above or below the view counts as its first or last row, so a drag outside it
    // selects up to the edge without scrolling.
    const qint64 row = m_top + std::clamp((point.y() - padding) / m_lineHeight, 0, visibleRows() - 1);
    const qreal cells = std::max(point.x() - padding, 0) / m_cellWidth;
    // With padding 8 and cells 7 wide, x = 20 is 12 / 7 = 1.7 cells in: a drag takes boundary 2, a
    // double click cell 1. The inner max keeps the upper bound from falling below the lower one
    // when there are no rows, which std::clamp requires.
    return {std::clamp(row, firstRow(), std::max(firstRow(), endRow() - 1)),
            int(roundToNearest ? std::lround(cells) : std::floor(cells))};
}

void TerminalOutputView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Both ends in one place make an empty selection, so a plain click clears the old one.
    m_anchor = m_cursor = placeAt(event->position().toPoint(), true);
    m_selecting = true;
    viewport()->update();
}

void TerminalOutputView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_cursor = placeAt(event->position().toPoint(), true);
    viewport()->update();
}

void TerminalOutputView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
    event->accept();
}

// A word: the characters around the one under the pointer up to a blank.
void TerminalOutputView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Place at = placeAt(event->position().toPoint(), false);
    const std::vector<Row> found = rows(at.row, at.row + 1);
    if (found.empty())
        return;
    const QStringView text(found.front().text);
    int start = at.column;
    int end = at.column;
    int column = 0;
    int wordStart = -1;
    for (qsizetype index = 0; index < text.size();) {
        const TerminalCluster cluster = TerminalCluster::at(text, index, column);
        const bool blank = cluster.first == U' ' || cluster.first == U'\t';
        if (blank) {
            // In "ab cde f" with column 4 clicked, the blank at 2 ends a word that stops short of
            // the click, so the search goes on. "cde" starts at 3, its end grows to 6, and the
            // blank at 6 stops the loop with columns 3 to 6 selected.
            if (wordStart >= 0 && at.column >= wordStart && at.column < cluster.column)
                break;
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = cluster.column;
        }
        if (wordStart >= 0 && at.column >= wordStart) {
            start = wordStart;
            end = cluster.column + cluster.width;
        }
        column += cluster.width;
        index = cluster.end;
    }
    m_anchor = {at.row, start};
    m_cursor = {at.row, end};
    // Moves with the button still down after the double click leave the word as it is.
    m_selecting = false;
    viewport()->update();
}

void TerminalOutputView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TerminalOutputView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"), this, &TerminalOutputView::copySelection);
    copy->setEnabled(hasSelection());
    menu.addAction(QStringLiteral("Select All"), this, &TerminalOutputView::selectAll);
    menu.exec(event->globalPos());
}

void TerminalOutputView::copySelection() const
{
    const QString text = selectedText();
    // With nothing selected, the clipboard keeps what it had.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

} // namespace Pelk
