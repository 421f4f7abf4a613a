#include "IconsView.h"

#include "FileDrag.h"
#include "FileListController.h"
#include "FileListModel.h"
#include "FileRowContextMenu.h"

#include "Views/FileViews/FileIconResolver.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace Pelk {

IconsView::IconsView(FileListController *controller, QWidget *parent)
    : QAbstractItemView(parent)
    , m_controller(controller)
    , m_cell(IconGridSize::medium, font())
{
    setModel(controller->model());
    setSelectionMode(NoSelection); // the selection is the file list's; cells draw it from there
    setEditTriggers(NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(tr("Icon grid"));

    m_resolver = new FileIconResolver(this, this);
    m_resolver->setThumbnailSide(m_cell.iconSide());

    FileListModel *model = controller->model();
    connect(model, &QAbstractItemModel::modelReset, this, &IconsView::relayout);
    connect(model, &QAbstractItemModel::layoutChanged, this, &IconsView::relayout);
    connect(model, &QAbstractItemModel::rowsInserted, this, &IconsView::relayout);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &IconsView::relayout);
    connect(controller, &FileListController::selectionChanged, viewport(), qOverload<>(&QWidget::update));
}

void IconsView::setGridIconSize(IconGridSize size)
{
    if (size == m_cell.size())
        return;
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
    return model() ? model()->rowCount() : 0;
}

const FileEntry &IconsView::entryAt(int row) const
{
    return m_controller->model()->entryAt(row);
}

// --- Geometry --------------------------------------------------------------------------------

int IconsView::gridColumns() const
{
    const int usable = viewport()->width() - 2 * gridPadding;
    return std::max(1, (usable + columnSpacing) / (cellMinimumWidth(m_cell.size()) + columnSpacing));
}

int IconsView::columnWidth() const
{
    const int columns = gridColumns();
    const int usable = viewport()->width() - 2 * gridPadding - columnSpacing * (columns - 1);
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
    if (count == 0)
        return 0;
    const int lines = (count + gridColumns() - 1) / gridColumns();
    return 2 * gridPadding + lines * m_cell.slotHeight() + (lines - 1) * rowSpacing;
}

QRect IconsView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QRect slot = slotRect(index.row()).translated(-horizontalOffset(), -verticalOffset());
    return m_cell.cellRect(slot, entryAt(index.row()).name);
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

QModelIndex IconsView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return currentIndex(); // no keys of its own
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

void IconsView::setSelection(const QRect &, QItemSelectionModel::SelectionFlags)
{
    // No rubber band: cells are selected by clicks, through the file list.
}

QRegion IconsView::visualRegionForSelection(const QItemSelection &) const
{
    return {};
}

void IconsView::updateGeometries()
{
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep((m_cell.slotHeight() + rowSpacing) / 3);
    bar->setPageStep(height);
    bar->setRange(0, std::max(0, contentHeight() - height));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void IconsView::scrollContentsBy(int dx, int dy)
{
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
        state.hovered = entry.url == m_hovered;
        if (rows->draggingURLs().contains(entry.url))
            state.opacity = 0.5;
        else if (rows->isStale())
            state.opacity = 0.55;
        const QRect slot = slotRect(row).translated(0, -verticalOffset());
        m_cell.paint(&painter, slot, entry, state, m_resolver, palette());
    }
}

// --- Pointer ---------------------------------------------------------------------------------

void IconsView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    m_pressed = indexAt(at);
    m_pressPosition = at;
    m_dragging = false;
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
    if (event->button() == Qt::LeftButton && !m_pressed.isValid() && plain)
        m_controller->setSelection({});
    event->accept();
}

void IconsView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    setHovered(index.isValid() ? entryAt(index.row()).url : QUrl());
    if ((event->buttons() & Qt::LeftButton) && m_pressed.isValid() && !m_dragging
        && (at - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        startDrag(model()->supportedDragActions());
    }
    event->accept();
}

// A click counts when the button comes up over the cell it went down on, without a drag.
void IconsView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    if (std::exchange(m_swallowRelease, false) || std::exchange(m_dragging, false))
        return;
    if (event->button() != Qt::LeftButton || !pressed.isValid() || indexAt(event->position().toPoint()) != pressed)
        return;
    // Ctrl toggles the cell in the selection; any other click selects it alone.
    m_controller->click(entryAt(pressed.row()).url, event->modifiers() & Qt::ControlModifier);
}

void IconsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    m_swallowRelease = true; // the rows may already belong to the folder just opened
    const FileEntry entry = entryAt(index.row());
    m_controller->openInPreview(entry);
}

void IconsView::leaveEvent(QEvent *event)
{
    setHovered(QUrl());
    QAbstractItemView::leaveEvent(event);
}

void IconsView::setHovered(const QUrl &url)
{
    if (url == m_hovered)
        return;
    m_hovered = url;
    m_controller->setHoveredURL(url);
    viewport()->update();
}

void IconsView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    FileRowContextMenu::popup(entryAt(index.row()), *m_controller, this, event->globalPos());
}

void IconsView::keyPressEvent(QKeyEvent *event)
{
    event->ignore(); // the file list's own keys apply around the grid
}

// The grabbed cell leaves as its own URL and stays dimmed until the drag ends, however it
// ends. Remote items are not handed to other applications as files.
void IconsView::startDrag(Qt::DropActions)
{
    if (!m_pressed.isValid())
        return;
    const FileEntry entry = entryAt(m_pressed.row());
    if (!entry.url.isLocalFile())
        return;
    m_controller->model()->setDraggingURLs({entry.url});
    QPointer<IconsView> self(this);
    FileDrag::exec(this, {entry.url}, entry);
    if (self)
        m_controller->endDrag();
}

} // namespace Pelk
