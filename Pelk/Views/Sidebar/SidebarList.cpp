/*
 * Keeps a list view exactly as tall as its content and turns keys, clicks and drags into signals
 * and calls to hooks. Model signals feed handlers that hold a vector of row heights and its sum in
 * step with the model; fitHeight then makes that sum, or the wrapped empty text, the widget's
 * fixed height. Rows are appended directly or, inside rebuild, gathered and inserted together. The
 * drag handlers ask the owner's hooks and share two marks, the row under the drag and the gap for
 * a reorder; paintEvent draws the gap.
 */
#include "SidebarList.h"

#include "SidebarRowDelegate.h"

#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>

#include <algorithm>
#include <utility>

namespace Pelk {

namespace {
// Shared by contentHeight and paintEvent: the empty text must be measured with the insets it is
// drawn with, or its last line would be cut off.
constexpr int emptyPadding = 4;
constexpr int emptyInset = 16;
} // namespace

SidebarList::SidebarList(QWidget *parent)
    : QListView(parent), m_model(new QStandardItemModel(this))
{
    // The model has to be in place before the connections below and before fitHeight, which reads
    // its row count.
    setModel(m_model);
    setItemDelegate(new SidebarRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The widget is as tall as its rows, so there is nothing to scroll inside it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key opens an editor by itself; a rename field appears only when code asks for
    // one.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    // Qt's own indicator is off because paintEvent draws the insertion line.
    setDropIndicatorShown(false);
    // This mode also enables dragging, yet startDrag does nothing until dragData is set.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Only the rows a change touches are measured again (top-level rows: the list has no others).
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid())
            rowsInsertedAt(first, last);
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid())
            rowsRemovedAt(first, last);
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (from.isValid() && !from.parent().isValid())
            rowsChangedAt(from.row(), to.row());
    });
    // After a reset, a new layout or a move the stored heights no longer match their rows by
    // position, so all of them are measured afresh.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SidebarList::measureAllRows);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &SidebarList::measureAllRows);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &SidebarList::measureAllRows);
    fitHeight();
}

QStandardItem *SidebarList::append(const QString &title, const QString &key)
{
    auto *item = new QStandardItem(title);
    item->setData(key, SidebarRole::key);
    // Rows start out neither editable nor draggable; a section that wants either adds the flag to
    // the returned item.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // An item outside the model announces nothing while its roles are set.
    if (m_filling)
        m_gathered.append(item);
    else
        m_model->appendRow(item);
    return item;
}

void SidebarList::clearRows()
{
    // Removing the rows sends one rowsRemoved, through which rowsRemovedAt brings the stored
    // heights and their sum back to zero.
    m_model->removeRows(0, m_model->rowCount());
}

void SidebarList::rebuild(const std::function<void()> &fill)
{
    // Key and row number are read before clearRows, which leaves no current index to read them
    // from.
    const QString current = currentIndex().data(SidebarRole::key).toString();
    const int oldRow = currentIndex().row();
    clearRows();
    m_filling = true;
    fill();
    m_filling = false;
    // One range for every row: one announcement, one measure of each row, one layout.
    if (!m_gathered.isEmpty())
        m_model->invisibleRootItem()->appendRows(std::exchange(m_gathered, {}));
    // The same row by its key; when it has gone, the row that took its place.
    int row = current.isEmpty() ? -1 : rowOf(current);
    // With row 4 current, its key gone and three rows left, min(4, 2) picks row 2, the last one.
    // Without a current row before, oldRow is -1 and none is chosen.
    if (row < 0 && oldRow >= 0 && rowCount() > 0)
        row = std::min(oldRow, rowCount() - 1);
    if (row >= 0)
        setCurrentIndex(m_model->index(row, 0));
    fitHeight();
}

void SidebarList::setEmptyText(const QString &text, bool caption)
{
    m_emptyText = text;
    m_emptyCaption = caption;
    fitHeight();
    // A new text can wrap to the same height as the old one, in which case no resize would cause a
    // repaint.
    viewport()->update();
}

int SidebarList::rowCount() const
{
    return m_model->rowCount();
}

int SidebarList::rowOf(const QString &key) const
{
    // A linear search: among rows that share a key the first one wins.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->index(row, 0).data(SidebarRole::key).toString() == key)
            return row;
    }
    return -1;
}

QRect SidebarList::rowRect(int row) const
{
    return visualRect(m_model->index(row, 0));
}

QSize SidebarList::sizeHint() const
{
    // Only the width differs from minimumSizeHint; the height is the same in both, so a layout has
    // no reason to squeeze the rows.
    return {120, contentHeight()};
}

QSize SidebarList::minimumSizeHint() const
{
    return {60, contentHeight()};
}

int SidebarList::contentHeight() const
{
    if (m_model->rowCount() == 0) {
        if (m_emptyText.isEmpty())
            return 0;
        const QFont font = m_emptyCaption ? PelkFont::caption(this->font()) : PelkFont::body(this->font());
        // Leaves 16 pixels on the left and 8 on the right, as paintEvent does: a viewport 200 wide
        // wraps at 176. The floor of 40 keeps a very narrow or not yet laid out list from wrapping
        // to an absurd height.
        const int width = std::max(40, viewport()->width() - emptyInset - 8);
        const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, m_emptyText);
        return bounds.height() + 2 * emptyPadding;
    }
    return m_rowsHeight;
}

std::vector<int> SidebarList::measureRows(int first, int last) const
{
    std::vector<int> heights;
    // measureAllRows passes last = -1 for an empty model and gets no heights back.
    if (last < first)
        return heights;
    heights.reserve(size_t(last - first + 1));
    // One set of options for the whole range (the view's own per-row measure makes it anew for
    // every row).
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QAbstractItemDelegate *delegate = itemDelegate();
    for (int row = first; row <= last; ++row)
        heights.push_back(delegate ? delegate->sizeHint(option, m_model->index(row, 0)).height() : 0);
    return heights;
}

void SidebarList::rowsInsertedAt(int first, int last)
{
    // Measures just the new rows and puts their heights in at the same place. With heights 20 and
    // 30, a row of 24 inserted at 1 gives 20, 24, 30 and moves the sum from 50 to 74.
    const std::vector<int> heights = measureRows(first, last);
    m_rowHeights.insert(m_rowHeights.begin() + std::min<qsizetype>(first, qsizetype(m_rowHeights.size())), heights.begin(),
                        heights.end());
    for (const int height : heights)
        m_rowsHeight += height;
    fitHeight();
}

void SidebarList::rowsRemovedAt(int first, int last)
{
    // The model reports last as inclusive, the erase range ends before its end, hence last + 1.
    // Both ends are clamped to the stored heights, so a range beyond them erases nothing. Removing
    // rows 1 to 2 from 20, 24, 30, 20 takes 54 off the sum and leaves 40.
    const auto begin = m_rowHeights.begin() + std::clamp<qsizetype>(first, 0, qsizetype(m_rowHeights.size()));
    const auto end = m_rowHeights.begin() + std::clamp<qsizetype>(last + 1, 0, qsizetype(m_rowHeights.size()));
    for (auto it = begin; it != end; ++it)
        m_rowsHeight -= *it;
    m_rowHeights.erase(begin, end);
    fitHeight();
}

void SidebarList::rowsChangedAt(int first, int last)
{
    // Without one stored height per row the positions cannot be trusted, so everything is measured
    // instead of patched.
    if (qsizetype(m_rowHeights.size()) != m_model->rowCount()) {
        measureAllRows();
        return;
    }
    last = std::min(last, m_model->rowCount() - 1);
    const std::vector<int> heights = measureRows(first, last);
    bool changed = false;
    for (size_t i = 0; i < heights.size(); ++i) {
        int &height = m_rowHeights[size_t(first) + i];
        changed = changed || height != heights[i];
        // The sum moves by the difference alone: a row growing from 20 to 32 adds 12.
        m_rowsHeight += heights[i] - height;
        height = heights[i];
    }
    // A role that leaves every height as it was (the active mark, a tooltip) moves nothing.
    if (changed)
        fitHeight();
}

void SidebarList::measureAllRows()
{
    m_rowHeights = measureRows(0, m_model->rowCount() - 1);
    m_rowsHeight = 0;
    for (const int height : m_rowHeights)
        m_rowsHeight += height;
    fitHeight();
}

void SidebarList::fitHeight()
{
    // Resizes the widget, which can bring resizeEvent back here when the list is empty; the width
    // is then unchanged, so the same height results and it ends.
    setFixedHeight(contentHeight());
    updateGeometry();
}

void SidebarList::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    // The rows' heights follow the font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measureAllRows();
}

void SidebarList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Only the empty text depends on the width, since it wraps; the stored row heights are left
    // alone.
    if (m_model->rowCount() == 0)
        fitHeight();
}

void SidebarList::paintEvent(QPaintEvent *event)
{
    // The rows are painted first, so that the insertion line lies on top of them.
    QListView::paintEvent(event);
    QPainter painter(viewport());
    if (m_model->rowCount() == 0 && !m_emptyText.isEmpty()) {
        painter.setFont(m_emptyCaption ? PelkFont::caption(font()) : PelkFont::body(font()));
        painter.setPen(PelkColor::secondary(palette()));
        painter.drawText(viewport()->rect().adjusted(emptyInset, emptyPadding, -8, -emptyPadding),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_emptyText);
        if (hasFocus())
            FocusRing::paint(&painter, QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), palette());
    }
    if (m_insertionRow >= 0) {
        // The line sits on the gap's upper edge, or under the last row when the gap is the end. A
        // row whose top is 48 gets a line over pixels 47 and 48. Without rows, rowRect(-1) is an
        // empty rectangle with bottom -1, so y is 0.
        const int y = m_insertionRow < rowCount() ? rowRect(m_insertionRow).top() : rowRect(rowCount() - 1).bottom() + 1;
        painter.fillRect(QRect(8, y - 1, viewport()->width() - 16, 2), PelkColor::accent(palette()));
    }
}

void SidebarList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // The keyboard lands on a row, so that Return opens something at once.
    if (!currentIndex().isValid() && rowCount() > 0)
        setCurrentIndex(m_model->index(0, 0));
}

void SidebarList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // A key the rename field passed on (the Return that ends it) is the field's: it saves the
    // name and opens nothing.
    if (state() == EditingState) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_F10:
        // The other keyboard way to a row's menu, beside the Menu key.
        if (event->modifiers() == Qt::ShiftModifier) {
            requestMenuOfCurrent();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A plain key on a disabled row is swallowed without a signal; with a modifier, or with no
        // current row, the key goes on to QListView.
        if (current.isValid() && event->modifiers() == Qt::NoModifier) {
            if (current.flags().testFlag(Qt::ItemIsEnabled))
                Q_EMIT rowActivated(current.row());
            return;
        }
        break;
    default: break;
    }
    QListView::keyPressEvent(event);
}

void SidebarList::mouseReleaseEvent(QMouseEvent *event)
{
    // Row and drag state are read before the base handler, which resets the state; afterwards the
    // end of a drag would look like a click.
    const QModelIndex pressed = indexAt(event->position().toPoint());
    const bool wasDragging = state() == DraggingState;
    QListView::mouseReleaseEvent(event);
    if (!wasDragging && event->button() == Qt::LeftButton && pressed.isValid()
        && pressed.flags().testFlag(Qt::ItemIsEnabled))
        Q_EMIT rowActivated(pressed.row());
}

void SidebarList::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        requestMenuOfCurrent();
        return;
    }
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (!index.isValid())
        return;
    // The row becomes current before the menu is asked for, so the selection shows which row the
    // menu is about.
    setCurrentIndex(index);
    Q_EMIT rowMenuRequested(index.row(), event->globalPos());
}

// The keyboard's menu: the current row's, under its leading edge.
void SidebarList::requestMenuOfCurrent()
{
    const QModelIndex index = currentIndex();
    if (index.isValid())
        Q_EMIT rowMenuRequested(index.row(), viewport()->mapToGlobal(rowRect(index.row()).bottomLeft() + QPoint(16, 0)));
}

void SidebarList::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !dragData)
        return;
    QMimeData *data = dragData(index.row());
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    if (dragPreview)
        drag->setPixmap(dragPreview(index.row()));
    // The result is not used: unlike the base version, no row is removed from the model after a
    // move.
    drag->exec(supportedActions | Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

int SidebarList::targetRow(QPoint position) const
{
    const QModelIndex index = indexAt(position);
    return index.isValid() ? index.row() : -1;
}

int SidebarList::insertionRowAt(QPoint position) const
{
    const int row = targetRow(position);
    // Outside the rows, a position at or above the top edge means the first gap and any other
    // means the end.
    if (row < 0)
        return position.y() <= 0 ? 0 : rowCount();
    const QRect rect = rowRect(row);
    // The upper half of a row means the gap before it, the rest the gap after. For row 1 covering
    // 24 to 47 the centre is 35, so y = 30 gives 1 and y = 40 gives 2.
    return position.y() < rect.center().y() ? row : row + 1;
}

void SidebarList::setDropRow(int row, int insertion)
{
    // Move events come in a stream; only a changed mark is worth a repaint.
    if (row == m_dropRow && insertion == m_insertionRow)
        return;
    m_dropRow = row;
    m_insertionRow = insertion;
    viewport()->update();
}

void SidebarList::dragEnterEvent(QDragEnterEvent *event)
{
    const QPoint at = event->position().toPoint();
    // Either the row under the pointer or the room beside the rows (-1) may take the data.
    // isReorder is not asked here, so a reorder payload has to pass canDrop as well.
    if (!canDrop || !canDrop(event->mimeData(), targetRow(at))) {
        if (!canDrop || !canDrop(event->mimeData(), -1)) {
            event->ignore();
            return;
        }
    }
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void SidebarList::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QMimeData *data = event->mimeData();
    if (isReorder && isReorder(data)) {
        // A reorder marks a gap and never a row; a drop into a row, below, does the opposite.
        setDropRow(-1, insertionRowAt(at));
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    const int row = targetRow(at);
    if (canDrop && canDrop(data, row)) {
        setDropRow(row, -1);
        event->acceptProposedAction();
        return;
    }
    setDropRow(-1, -1);
    event->ignore();
}

void SidebarList::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropRow(-1, -1);
    QListView::dragLeaveEvent(event);
}

void SidebarList::dropEvent(QDropEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int row = targetRow(at);
    // The marks go before the hook runs, since the hook may change the rows. It gets the position,
    // from which insertionRowAt finds the gap again.
    setDropRow(-1, -1);
    // The keys held at the moment of the drop decide move or copy, read from the event itself.
    if (drop && drop(event->mimeData(), row, at, event->modifiers())) {
        // The queue moves or copies by itself: the source is never told "moved".
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else
        event->ignore();
}

} // namespace Pelk
