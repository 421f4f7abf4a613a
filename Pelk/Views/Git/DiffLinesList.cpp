/*
 * Places one extra widget below the last row of a list view. The base class knows nothing of it,
 * so its room is added to the vertical scroll range and it is moved by hand on each scroll and
 * resize, from rowsBottom() less the scroll offset.
 */
#include "DiffLinesList.h"

#include <QScrollBar>

namespace Pelk {

namespace {
constexpr int gap = 4;
} // namespace

DiffLinesList::DiffLinesList(QWidget *parent) : QListView(parent) {}

void DiffLinesList::setTrailing(QWidget *widget)
{
    m_trailing = widget;
    widget->setParent(viewport());
    placeTrailing();
}

bool DiffLinesList::trailingShown() const
{
    return m_trailing && m_trailing->parentWidget() == viewport() && m_trailing->isVisibleTo(this);
}

int DiffLinesList::rowsBottom() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0)
        return 0;
    const QRect last = visualRect(model()->index(rows - 1, modelColumn(), rootIndex()));
    // visualRect() is relative to the viewport and bottom() is the last pixel inside: a 20 px row
    // at y 100, scrolled by 300, gives 119 + 1 + 300 = 420.
    return last.bottom() + 1 + verticalOffset();
}

void DiffLinesList::placeTrailing()
{
    // Runs even when the widget is hidden, so the base class's range replaces the extended one.
    updateGeometries();
    if (!trailingShown())
        return;
    m_trailing->adjustSize();
    const QSize size = m_trailing->sizeHint();
    m_trailing->setGeometry((viewport()->width() - size.width()) / 2, rowsBottom() + gap - verticalOffset(), size.width(),
                            size.height());
}

// The scrolled range reaches past the last row by the trailing widget's height.
void DiffLinesList::updateGeometries()
{
    QListView::updateGeometries();
    if (!trailingShown())
        return;
    const int needed = rowsBottom() + 2 * gap + m_trailing->sizeHint().height() - viewport()->height();
    if (needed > verticalScrollBar()->maximum())
        verticalScrollBar()->setRange(0, needed);
}

void DiffLinesList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (trailingShown())
        m_trailing->move(m_trailing->x(), rowsBottom() + gap - verticalOffset());
}

void DiffLinesList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    placeTrailing();
}

} // namespace Pelk
