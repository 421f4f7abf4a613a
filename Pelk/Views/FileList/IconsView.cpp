/*
 * Shows the controller's rows as a scrolling grid, computing each position from the row number,
 * the viewport's width and the cell's size. slotRect gives content coordinates; visualRect,
 * indexAt and paintEvent apply the scroll offset to get to the viewport's. Changes of the rows or
 * of the icon size go through relayout, which renews the scroll range and repaints. Painting reads
 * selection, hover and dragging from the controller and its model, while the view's own current
 * index serves keyboard movement and the focus ring.
 */
#include "IconsView.h"

#include "FileListController.h"
#include "FileListModel.h"

#include "Views/FileViews/FileIconResolver.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace Pelk {

IconsView::IconsView(FileListController *controller, QWidget *parent)
    : QAbstractItemView(parent)
    , m_controller(controller)
    , m_cell(IconGridSize::medium, font())
{
    setModel(controller->model());
    // The selection is the file list's: the view's own mirrors it, so the keyboard can move
    // and extend it; cells draw it from the list.
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(tr("Icon grid"));

    // The resolver has to know the icon side the cell draws at, so it is told here and again
    // whenever the size changes.
    m_resolver = new FileIconResolver(this, this);
    m_resolver->setThumbnailSide(m_cell.iconSide());

    FileListModel *model = controller->model();
    connect(model, &QAbstractItemModel::modelReset, this, &IconsView::relayout);
    connect(model, &QAbstractItemModel::layoutChanged, this, &IconsView::relayout);
    connect(model, &QAbstractItemModel::rowsInserted, this, &IconsView::relayout);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &IconsView::relayout);
    // Cells draw the controller's selection, so its signal has to trigger the repaint; the view's
    // own selection model does not know of every such change.
    connect(controller, &FileListController::selectionChanged, viewport(), qOverload<>(&QWidget::update));
}

void IconsView::setGridIconSize(IconGridSize size)
{
    if (size == m_cell.size())
        return;
    // The font, label width and line height all follow from the size, so the cell is replaced as a
    // whole. relayout comes last because it measures with the new cell.
    m_cell = IconCell(size, font());
    m_resolver->setThumbnailSide(m_cell.iconSide());
    relayout();
}

void IconsView::relayout()
{
    updateGeometries();
    viewport()->update();
}

int IconsView::rowCount() const
{
    // model() is null until setModel has run, and the geometry methods may be asked before that.
    return model() ? model()->rowCount() : 0;
}


// --- Geometry --------------------------------------------------------------------------------

int IconsView::gridColumns() const
{
    const int usable = viewport()->width() - 2 * gridPadding;
    // n columns need n widths but only n - 1 gaps, so one gap is added to the usable width before
    // dividing. With a viewport of 500 and a minimum of 100, (468 + 12) / 112 gives 4 columns,
    // which take 436; a fifth would need 548. A viewport too narrow for one column still gets one,
    // which also keeps the divisions by this number valid.
    return std::max(1, (usable + columnSpacing) / (cellMinimumWidth(m_cell.size()) + columnSpacing));
}

int IconsView::columnWidth() const
{
    const int columns = gridColumns();
    const int usable = viewport()->width() - 2 * gridPadding - columnSpacing * (columns - 1);
    // In the same example (468 - 36) / 4 = 108, so each column takes 8 of the spare pixels. The
    // minimum only matters when a single column is wider than the viewport's usable width.
    return std::max(cellMinimumWidth(m_cell.size()), usable / columns);
}

QRect IconsView::slotRect(int row) const
{
    const int columns = gridColumns();
    const int column = row % columns;
    const int line = row / columns;
    return QRect(gridPadding + column * (columnWidth() + columnSpacing),
                 gridPadding + line * (m_cell.slotHeight() + rowSpacing), columnWidth(), m_cell.slotHeight());
}

int IconsView::contentHeight() const
{
    const int count = rowCount();
    // Without this, zero lines would still count the padding less one gap as content.
    if (count == 0)
        return 0;
    // Rounds up so that a partly filled last line counts: 9 rows in 4 columns make (9 + 3) / 4 = 3
    // lines.
    const int lines = (count + gridColumns() - 1) / gridColumns();
    return 2 * gridPadding + lines * m_cell.slotHeight() + (lines - 1) * rowSpacing;
}

// Gives the highlighted cell and not its whole slot, so the empty space under a one-line name does
// not count as a hit in indexAt.
QRect IconsView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QRect slot = slotRect(index.row()).translated(-horizontalOffset(), -verticalOffset());
    return m_cell.cellRect(slot, m_controller->model()->entryAt(index.row()).name);
}

QModelIndex IconsView::indexAt(const QPoint &point) const
{
    const int y = point.y() + verticalOffset() - gridPadding;
    const int pitch = m_cell.slotHeight() + rowSpacing;
    if (y < 0 || rowCount() == 0)
        return {};
    const int line = y / pitch;
    const int columns = gridColumns();
    const int guess = (point.x() - gridPadding) / (columnWidth() + columnSpacing);
    // A cell may reach into the gap beside its slot, so the neighbours are asked too.
    for (const int column : {guess, guess - 1, guess + 1}) {
        const int row = line * columns + column;
        if (column < 0 || column >= columns || row >= rowCount())
            continue;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (visualRect(index).contains(point))
            return index;
    }
    return {};
}

void IconsView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // Works with the slot and not the cell, so the scroll position does not depend on the length
    // of the name. The scroll bar itself clamps values outside its range.
    const QRect slot = slotRect(index.row());
    const int top = verticalOffset();
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    if (hint == PositionAtTop || (hint == EnsureVisible && slot.top() < top))
        bar->setValue(slot.top() - gridPadding);
    else if (hint == PositionAtBottom || (hint == EnsureVisible && slot.bottom() > top + height))
        bar->setValue(slot.bottom() + gridPadding - height);
    else if (hint == PositionAtCenter)
        bar->setValue(slot.center().y() - height / 2);
}

QModelIndex IconsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current cell yet, whichever key is pressed goes to the first one.
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int columns = gridColumns();
    const int pitch = m_cell.slotHeight() + rowSpacing;
    // At least one line, so the page keys still move in a viewport lower than a line.
    const int linesPerPage = std::max(1, viewport()->height() / pitch);
    int row = current.row();
    // With 10 rows in 4 columns, Down from row 7 aims at 11 and lands on 9, while Down from row 8,
    // already in the last line, stays.
    switch (cursorAction) {
    case MoveLeft:
    case MovePrevious: row -= 1; break;
    case MoveRight:
    case MoveNext: row += 1; break;
    case MoveUp: row -= columns; break;
    // Down from the line above a shorter last line goes to the last cell.
    case MoveDown: row = row / columns < (count - 1) / columns ? std::min(count - 1, row + columns) : row; break;
    case MovePageUp: row -= linesPerPage * columns; break;
    case MovePageDown: row += linesPerPage * columns; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = count - 1; break;
    }
    // Up from the first line stays in its column's cell: with 4 columns, row 2 would become -2 and
    // remains 2. Page Up and the steps backwards stop at row 0 instead.
    if (row < 0)
        row = cursorAction == MovePageUp || cursorAction == MoveLeft || cursorAction == MovePrevious ? 0 : current.row();
    row = std::min(row, count - 1);
    return model()->index(row, 0, rootIndex());
}

int IconsView::horizontalOffset() const
{
    return 0;
}

int IconsView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool IconsView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

// Asked by the keyboard (Shift with an arrow): the cells from the one at the rectangle's top
// left to the one at its bottom right, in the order they stand.
void IconsView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // Both corners must hit a cell, or the selection is left as it is. The rows are put in order
    // below because the rectangle may run backwards when the selection is extended towards the
    // start.
    const QModelIndex from = indexAt(rect.topLeft());
    const QModelIndex to = indexAt(rect.bottomRight());
    if (!from.isValid() || !to.isValid())
        return;
    const QModelIndex first = model()->index(std::min(from.row(), to.row()), 0, rootIndex());
    const QModelIndex last = model()->index(std::max(from.row(), to.row()), 0, rootIndex());
    selectionModel()->select(QItemSelection(first, last), command);
}

QRegion IconsView::visualRegionForSelection(const QItemSelection &) const
{
    return viewport()->rect(); // cells draw the list's selection; any change redraws them
}

void IconsView::updateGeometries()
{
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep((m_cell.slotHeight() + rowSpacing) / 3);
    bar->setPageStep(height);
    // Content of 1000 in a viewport of 600 gives 0 to 400. Setting the range also pulls the
    // current value back when the content has become shorter.
    bar->setRange(0, std::max(0, contentHeight() - height));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void IconsView::scrollContentsBy(int dx, int dy)
{
    // Moves the pixels already drawn, so paintEvent is asked only for the strip that came into
    // view.
    viewport()->scroll(dx, dy);
}

// --- Drawing ---------------------------------------------------------------------------------

void IconsView::paintEvent(QPaintEvent *event)
{
    const int count = rowCount();
    if (count == 0)
        return;
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const int pitch = m_cell.slotHeight() + rowSpacing;
    const int top = exposed.top() + verticalOffset() - gridPadding;
    const int bottom = exposed.bottom() + verticalOffset() - gridPadding;
    const int columns = gridColumns();
    const int first = std::max(0, top / pitch) * columns;
    const int last = std::min(count - 1, (std::max(0, bottom) / pitch + 1) * columns - 1);
    const FileListModel *rows = m_controller->model();
    const QSet<QUrl> &selection = m_controller->selection();
    for (int row = first; row <= last; ++row) {
        const FileEntry &entry = rows->entryAt(row);
        IconCell::State state;
        state.selected = selection.contains(entry.url);
        state.hovered = entry.url == m_controller->hoveredURL();
        state.focused = hasFocus() && currentIndex().row() == row;
        if (rows->draggingURLs().contains(entry.url))
            state.opacity = 0.5;
        const QRect slot = slotRect(row).translated(0, -verticalOffset());
        m_cell.paint(&painter, slot, entry, state, m_resolver, palette());
    }
}

} // namespace Pelk
