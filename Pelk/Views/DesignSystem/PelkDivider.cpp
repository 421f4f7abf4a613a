/*
 * Fixes one pixel across the axis, lets the layout stretch the other side, and fills the whole
 * rectangle with a colour read from the palette at each paint.
 */
#include "PelkDivider.h"

#include "PelkColor.h"

#include <QPainter>

namespace Pelk {

PelkDivider::PelkDivider(Axis axis, QWidget *parent) : QWidget(parent), m_axis(axis)
{
    if (axis == Axis::horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

QSize PelkDivider::sizeHint() const
{
    // Asks for no length of its own.
    return QSize(1, 1);
}

void PelkDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PelkColor::separator(palette()));
}

} // namespace Pelk
