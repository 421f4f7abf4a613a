/*
 * Draws read-only text as a stack of wrapped pieces, each laid out when first needed and cached by
 * its index. The scroll position is a pair, the piece at the top and the pixels of it above the
 * viewport; moves end in setTop(), which holds them within the end position that updateRange()
 * measures. Painting, hit testing and lastVisibleLine() walk down from that pair, adding up piece
 * heights. When the width, font or palette changes, the layouts must be dropped before
 * updateRange() runs, since it measures them. The selection is kept as lines and columns of the
 * text, so it outlives the layouts.
 */
#include "PreviewTextView.h"

#include "Views/DesignSystem/PelkColor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Pelk {

namespace {
constexpr int rightPadding = 6;
constexpr int plainLeftPadding = 6;
constexpr int autoScrollMs = 40;
// Laid-out pieces kept beyond the screen, above and below.
constexpr qsizetype keptAround = 120;
} // namespace

// The argument is empty once moved, so the gutter is decided through m_lines; this relies on
// m_lines being declared before m_gutter. A negative number on the first line means text without
// numbers.
PreviewTextView::PreviewTextView(std::unique_ptr<PreviewLines> lines, const QFont &textFont, QWidget *parent)
    : QAbstractScrollArea(parent), m_lines(std::move(lines)), m_gutter(m_lines->count() > 0 && m_lines->number(0) >= 0)
{
    setFont(textFont);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // The panel's material shows through.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    updateRange();
}

// Defined here because the header only forward-declares QTextLayout, and the cached unique_ptrs
// need the full type to delete it.
PreviewTextView::~PreviewTextView() = default;

int PreviewTextView::textLeft() const
{
    return m_gutter ? gutterWidth + gutterGap : plainLeftPadding;
}

// Makes the layout on the first request, hence the mutable cache; the index must be within
// pieceCount(). The returned reference survives further insertions into the map, but not
// forgetLayouts() or the clean-up in setTop().
const PreviewTextView::Laid &PreviewTextView::laid(qsizetype piece) const
{
    auto found = m_laid.find(piece);
    if (found != m_laid.end())
        return found->second;
    Laid made;
    made.piece = m_lines->pieceAt(piece);
    const PreviewMarkup::StyledText line = m_lines->line(made.piece.line, palette());
    std::tie(made.start, made.end) = PreviewLines::pieceRange(made.piece, line.text);
    // Runs are in order: the piece's start from the first run that reaches into it, so a
    // line of many pieces does not walk all its runs for each.
    QList<QTextLayout::FormatRange> formats;
    // With runs 0–10, 10–25 and 25–40 and a piece starting at 20, the search skips the first run
    // and stops at the second. That one is cut to 20–25 and stored as 0–5, since the layout counts
    // from the piece's start.
    auto run = std::lower_bound(line.formats.cbegin(), line.formats.cend(), made.start,
                                [](const QTextLayout::FormatRange &r, qsizetype at) { return r.start + r.length <= at; });
    for (; run != line.formats.cend() && run->start < made.end; ++run) {
        const qsizetype from = std::max<qsizetype>(run->start, made.start);
        const qsizetype to = std::min<qsizetype>(run->start + run->length, made.end);
        if (from < to)
            formats.append({int(from - made.start), int(to - from), run->format});
    }
    made.layout = std::make_unique<QTextLayout>(line.text.sliced(made.start, made.end - made.start), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
    made.layout->setTextOption(option);
    made.layout->setFormats(formats);
    // Keeps the shaped text after endLayout(), as the same layout is drawn again on each repaint.
    made.layout->setCacheEnabled(true);
    // The floor of 20 px keeps the wrapping width positive when the viewport is narrower than the
    // gutter.
    const qreal width = std::max(20, viewport()->width() - textLeft() - rightPadding);
    qreal y = 0;
    made.layout->beginLayout();
    for (QTextLine textLine = made.layout->createLine(); textLine.isValid(); textLine = made.layout->createLine()) {
        textLine.setLineWidth(width);
        textLine.setPosition(QPointF(0, y));
        y += textLine.height();
    }
    made.layout->endLayout();
    // Rounded up to whole pixels and never less than one font line, so each piece takes up room
    // and the walks over heights always advance.
    made.height = std::max(int(std::ceil(y)), QFontMetrics(font()).height());
    return m_laid.emplace(piece, std::move(made)).first->second;
}

void PreviewTextView::forgetLayouts()
{
    m_laid.clear();
}

// Finds the end position by filling the viewport from the last piece upwards. With a height of 100
// and pieces of 40, 40 and 50 from the end, the room shrinks to 60, then 20; the third piece
// becomes the limit with an offset of 30, leaving its lower 20 px on screen. If everything fits,
// the limit stays 0 and nothing scrolls.
void PreviewTextView::updateRange()
{
    const qsizetype count = m_lines->pieceCount();
    qreal room = viewport()->height();
    m_limitTop = 0;
    m_limitOffset = 0;
    for (qsizetype piece = count - 1; piece >= 0; --piece) {
        const int height = laid(piece).height;
        if (height >= room) {
            m_limitTop = piece;
            m_limitOffset = height - room;
            break;
        }
        room -= height;
    }
    m_settingBar = true;
    verticalScrollBar()->setRange(0, int(std::min<qsizetype>(m_limitTop, INT_MAX)));
    verticalScrollBar()->setPageStep(std::max(1, int(viewport()->height() / QFontMetricsF(font()).lineSpacing())));
    m_settingBar = false;
    // The old position is applied again because the new limit may lie before it; otherwise the
    // same piece stays at the top.
    setTop(m_top, m_offset);
}

void PreviewTextView::setTop(qsizetype piece, qreal offset)
{
    if (piece < 0 || m_lines->pieceCount() == 0) {
        piece = 0;
        offset = 0;
    }
    // Compared as a pair: within the limit piece only the offset decides.
    if (piece > m_limitTop || (piece == m_limitTop && offset > m_limitOffset)) {
        piece = m_limitTop;
        offset = m_limitOffset;
    }
    // At least one pixel of the top piece stays in view. This also turns a negative offset, left
    // by scrolling up past the start, into 0.
    if (m_lines->pieceCount() > 0)
        offset = std::clamp<qreal>(offset, 0, std::max(0, laid(piece).height - 1));
    m_top = piece;
    m_offset = std::max<qreal>(0, offset);
    m_settingBar = true;
    verticalScrollBar()->setValue(int(std::min<qsizetype>(m_top, INT_MAX)));
    m_settingBar = false;
    // Layouts far from the screen go; the ones near it stay for the next frames.
    if (m_laid.size() > 4 * keptAround) {
        // With the top at 1000, pieces 880 to 1240 stay. Those from m_limitTop on stay too, since
        // updateRange() measures them again on each change of height.
        const qsizetype from = m_top - keptAround;
        const qsizetype to = m_top + 2 * keptAround;
        for (auto it = m_laid.begin(); it != m_laid.end();) {
            const qsizetype piece = it->first;
            it = (piece < from || piece > to) && piece < m_limitTop ? m_laid.erase(it) : std::next(it);
        }
    }
    viewport()->update();
}

// Carries the offset across piece boundaries. With pieces of 20 px, an offset of 15 and a move of
// 30, 45 becomes 25, then 5, two pieces further down. Only the pieces passed over are laid out.
void PreviewTextView::scrollByPixels(qreal dy)
{
    const qsizetype count = m_lines->pieceCount();
    if (count == 0)
        return;
    qsizetype top = m_top;
    qreal offset = m_offset + dy;
    // Never past the end: the furthest position is reached at once.
    while (offset > 0 && top < m_limitTop && offset >= laid(top).height) {
        offset -= laid(top).height;
        ++top;
    }
    while (offset < 0 && top > 0) {
        --top;
        offset += laid(top).height;
    }
    setTop(top, offset);
}

bool PreviewTextView::isAtEnd() const
{
    return m_top == m_limitTop && m_offset >= m_limitOffset;
}

void PreviewTextView::scrollToEnd()
{
    setTop(m_limitTop, m_limitOffset);
}

void PreviewTextView::scrollToStart()
{
    setTop(0, 0);
}

// The deltas are ignored because the bar counts pieces, not pixels. m_settingBar marks changes
// made by setTop() and updateRange() themselves; acting on those would reset the offset to 0 and
// make pixel scrolling jump to piece starts.
void PreviewTextView::scrollContentsBy(int, int)
{
    // The scroll bar was moved by the user: its value is the piece at the top.
    if (!m_settingBar)
        setTop(verticalScrollBar()->value(), 0);
}

qsizetype PreviewTextView::firstVisibleLine() const
{
    return m_lines->pieceCount() == 0 ? -1 : laid(m_top).piece.line;
}

// A piece counts as soon as its top edge is above the viewport's bottom, even if it is cut off
// there.
qsizetype PreviewTextView::lastVisibleLine() const
{
    if (m_lines->pieceCount() == 0)
        return -1;
    qreal y = -m_offset;
    qsizetype piece = m_top;
    qsizetype line = laid(piece).piece.line;
    while (piece < m_lines->pieceCount() && y < viewport()->height()) {
        line = laid(piece).piece.line;
        y += laid(piece).height;
        ++piece;
    }
    return line;
}

void PreviewTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setPen(PelkColor::primary(palette()));
    const QColor numberColour = PelkColor::secondary(palette());
    // Dragging upwards puts the caret before the anchor, so the two are ordered here, by line and
    // then by column.
    const Position from = std::min(m_anchor, m_caret);
    const Position to = std::max(m_anchor, m_caret);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const int left = textLeft();
    qreal y = -m_offset;
    for (qsizetype piece = m_top; piece < m_lines->pieceCount() && y < viewport()->height(); ++piece) {
        const Laid &l = laid(piece);
        // A long line is split into several pieces; only its first one carries the number.
        if (m_gutter && l.piece.part == 0)
            paintNumber(painter, m_lines->number(l.piece.line), y, numberColour);
        QList<QTextLayout::FormatRange> selections;
        if (from != to && l.piece.line >= from.line && l.piece.line <= to.line) {
            // Selection columns count from the line's start, the layout's from the piece's. For a
            // piece covering 100–200 and a selection from column 150 into a later line, the range
            // is 150–200, passed on as start 50, length 50.
            const qsizetype start = std::max(l.start, l.piece.line == from.line ? from.column : 0);
            const qsizetype end = std::min(l.end, l.piece.line == to.line ? to.column : l.end);
            if (start < end)
                selections.append({int(start - l.start), int(end - start), selected});
        }
        l.layout->draw(&painter, QPointF(left, y), selections);
        y += l.height;
    }
}

// A number 48 px wide is scaled by 0.75 horizontally, so its 48 px rectangle fills exactly 36. The
// translation comes first, so the scaling leaves the row's position alone.
void PreviewTextView::paintNumber(QPainter &painter, qint64 number, qreal y, const QColor &colour) const
{
    const QString text = QString::number(number);
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(text);
    const int lineHeight = QFontMetrics(font()).height();
    painter.save();
    painter.setPen(colour);
    painter.translate(0, y);
    // The column stays 36 px wide: a number of more digits than fit is drawn narrower.
    if (advance > gutterWidth)
        painter.scale(gutterWidth / advance, 1);
    painter.drawText(QRectF(0, 0, std::max<qreal>(gutterWidth, advance), lineHeight), Qt::AlignRight | Qt::AlignTop, text);
    painter.restore();
}

void PreviewTextView::resizeEvent(QResizeEvent *event)
{
    // Wrapping depends on the width alone, so a change of height keeps the layouts and only moves
    // the end position.
    if (event->size().width() != event->oldSize().width())
        forgetLayouts();
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void PreviewTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // Colours sit in the cached formats and wrapping follows the font, so both changes need
        // new layouts. The lines are told first because updateRange() asks them for text again at
        // once.
        m_lines->paletteChanged();
        forgetLayouts();
        updateRange();
    }
    QAbstractScrollArea::changeEvent(event);
}

void PreviewTextView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const qreal lineSpacing = QFontMetricsF(font()).lineSpacing();
    // Without a pixel delta, 120 units are one wheel notch: an angle of -120 with 3 lines per
    // notch and a spacing of 20 moves 60 px down the text.
    const qreal dy = !pixels.isNull() ? -pixels.y()
                                      : -event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * lineSpacing;
    scrollByPixels(dy);
    // Accepted even at either end, so the host does not scroll instead.
    event->accept();
}

// Shared by event() and keyPressEvent(), so the keys claimed from shortcuts are the ones handled.
// The keypad modifier is removed so that the arrows and Home or End of the number pad count too.
bool PreviewTextView::isOwnKey(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return modifiers == Qt::NoModifier;
    case Qt::Key_Home:
    case Qt::Key_End: return modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier;
    default: return false;
    }
}

bool PreviewTextView::event(QEvent *event)
{
    // Copy and Select All are the text's while it has the focus, never the window's files.
    if (event->type() == QEvent::ShortcutOverride && isOwnKey(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of
        // triggering a shortcut.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void PreviewTextView::keyPressEvent(QKeyEvent *event)
{
    if (!isOwnKey(event)) {
        // An ignored key press goes on to the parent widget.
        event->ignore();
        return;
    }
    const qreal lineSpacing = QFontMetricsF(font()).lineSpacing();
    // One line of the old page stays in view: 380 px for a height of 400 and a spacing of 20. A
    // very low viewport still moves by a line.
    const qreal page = std::max<qreal>(lineSpacing, viewport()->height() - lineSpacing);
    if (event->matches(QKeySequence::Copy))
        copySelection();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->key() == Qt::Key_Up)
        scrollByPixels(-lineSpacing);
    else if (event->key() == Qt::Key_Down)
        scrollByPixels(lineSpacing);
    else if (event->key() == Qt::Key_PageUp)
        scrollByPixels(-page);
    else if (event->key() == Qt::Key_PageDown)
        scrollByPixels(page);
    else if (event->key() == Qt::Key_Home)
        scrollToStart();
    else
        scrollToEnd();
    event->accept();
}

// Turns a viewport point into a line and column. Above the viewport it gives the start of the top
// piece; below the text, the end of the last piece reached.
PreviewTextView::Position PreviewTextView::positionAt(QPoint point) const
{
    const qsizetype count = m_lines->pieceCount();
    if (count == 0)
        return {};
    if (point.y() < 0)
        return {laid(m_top).piece.line, laid(m_top).start};
    qreal y = -m_offset;
    qsizetype piece = m_top;
    // The bottom edge itself is included, so a drag just below it can reach a piece that starts
    // exactly there.
    for (; piece < count && y <= viewport()->height(); ++piece) {
        const Laid &l = laid(piece);
        if (point.y() < y + l.height) {
            const qreal localY = point.y() - y;
            for (int i = 0; i < l.layout->lineCount(); ++i) {
                const QTextLine textLine = l.layout->lineAt(i);
                // The last row takes whatever is left, as the piece's height may be rounded up
                // beyond its rows.
                if (localY < textLine.y() + textLine.height() || i == l.layout->lineCount() - 1)
                    return {l.piece.line, l.start + textLine.xToCursor(point.x() - textLeft())};
            }
            return {l.piece.line, l.start};
        }
        y += l.height;
    }
    // The loop has run at least once here, because the top piece starts at or above 0, so the
    // index is valid.
    const Laid &last = laid(piece - 1);
    return {last.piece.line, last.end};
}

QString PreviewTextView::selectedText() const
{
    const Position from = std::min(m_anchor, m_caret);
    const Position to = std::max(m_anchor, m_caret);
    if (from == to)
        return {};
    QString text;
    for (qsizetype line = from.line; line <= to.line; ++line) {
        const QString whole = m_lines->plainText(line);
        const qsizetype start = line == from.line ? std::min(from.column, whole.size()) : 0;
        const qsizetype end = line == to.line ? std::min(to.column, whole.size()) : whole.size();
        text += QStringView(whole).sliced(start, std::max<qsizetype>(0, end - start));
        if (line < to.line)
            text += QLatin1Char('\n');
    }
    return text;
}

void PreviewTextView::selectAll()
{
    const qsizetype count = m_lines->count();
    m_anchor = {};
    m_caret = count == 0 ? Position{} : Position{count - 1, m_lines->plainText(count - 1).size()};
    viewport()->update();
}

void PreviewTextView::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void PreviewTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Position at = positionAt(event->position().toPoint());
    // Shift keeps the old anchor, so the click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_caret = at;
    m_selecting = true;
    m_dragPoint = event->position().toPoint();
    viewport()->update();
}

void PreviewTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return;
    m_dragPoint = event->position().toPoint();
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height();
    // A running timer is left alone; restarting it on every move would keep putting off the next
    // step.
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start(autoScrollMs, this);
    else if (!outside)
        m_autoScroll.stop();
    m_caret = positionAt(m_dragPoint);
    viewport()->update();
}

void PreviewTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    m_autoScroll.stop();
    QClipboard *clipboard = QApplication::clipboard();
    // On platforms with a separate selection clipboard, such as X11, finishing a drag fills it for
    // middle-click pasting.
    if (clipboard->supportsSelection() && m_anchor != m_caret)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void PreviewTextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    const qreal lineSpacing = QFontMetricsF(font()).lineSpacing();
    const int beyond = m_dragPoint.y() < 0 ? m_dragPoint.y() : m_dragPoint.y() - viewport()->height();
    // The step grows with the pointer's distance from the edge, up to three lines: 100 px below
    // with a spacing of 20 scrolls 60 px per tick.
    scrollByPixels(std::clamp<qreal>(beyond, -3 * lineSpacing, 3 * lineSpacing));
    // A pointer held still sends no move events, so the caret follows the scrolled text here. The
    // point is drawn in to just outside the viewport, which picks the text at that edge.
    m_caret = positionAt(QPoint(m_dragPoint.x(), std::clamp(m_dragPoint.y(), -1, viewport()->height() + 1)));
    viewport()->update();
}

void PreviewTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("Copy"), this, &PreviewTextView::copySelection);
    copy->setEnabled(m_anchor != m_caret);
    menu.addAction(tr("Select All"), this, &PreviewTextView::selectAll);
    menu.exec(event->globalPos());
}

} // namespace Pelk
