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

namespace Pelk {

namespace {
constexpr int emptyPadding = 4;
constexpr int emptyInset = 16;
} // namespace

SidebarList::SidebarList(QWidget *parent)
    : QListView(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setItemDelegate(new SidebarRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &SidebarList::fitHeight);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &SidebarList::fitHeight);
    connect(m_model, &QAbstractItemModel::modelReset, this, &SidebarList::fitHeight);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &SidebarList::fitHeight);
    fitHeight();
}

QStandardItem *SidebarList::append(const QString &title, const QString &key)
{
    auto *item = new QStandardItem(title);
    item->setData(key, SidebarRole::key);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    m_model->appendRow(item);
    return item;
}

void SidebarList::clearRows()
{
    m_model->removeRows(0, m_model->rowCount());
}

void SidebarList::rebuild(const std::function<void()> &fill)
{
    const QString current = currentIndex().data(SidebarRole::key).toString();
    const int oldRow = currentIndex().row();
    clearRows();
    fill();
    // The same row by its key; when it has gone, the row that took its place.
    int row = current.isEmpty() ? -1 : rowOf(current);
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
    viewport()->update();
}

int SidebarList::hoveredRow() const
{
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    return viewport()->rect().contains(at) ? indexAt(at).row() : -1;
}

int SidebarList::rowCount() const
{
    return m_model->rowCount();
}

int SidebarList::rowOf(const QString &key) const
{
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
        const int width = std::max(40, viewport()->width() - emptyInset - 8);
        const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, m_emptyText);
        return bounds.height() + 2 * emptyPadding;
    }
    int height = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += sizeHintForRow(row);
    return height;
}

void SidebarList::fitHeight()
{
    setFixedHeight(contentHeight());
    updateGeometry();
}

void SidebarList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (m_model->rowCount() == 0)
        fitHeight();
}

void SidebarList::paintEvent(QPaintEvent *event)
{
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
    drag->setMimeData(data);
    if (dragPreview)
        drag->setPixmap(dragPreview(index.row()));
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
    if (row < 0)
        return position.y() <= 0 ? 0 : rowCount();
    const QRect rect = rowRect(row);
    return position.y() < rect.center().y() ? row : row + 1;
}

void SidebarList::setDropRow(int row, int insertion)
{
    if (row == m_dropRow && insertion == m_insertionRow)
        return;
    m_dropRow = row;
    m_insertionRow = insertion;
    viewport()->update();
}

void SidebarList::dragEnterEvent(QDragEnterEvent *event)
{
    const QPoint at = event->position().toPoint();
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
