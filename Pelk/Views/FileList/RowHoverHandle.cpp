/*
 * Paints a small grip of dots, worked out from the widget's current size at each repaint.
 */
#include "RowHoverHandle.h"

#include "Views/DesignSystem/PelkColor.h"

#include <QPainter>

namespace Pelk {

RowHoverHandle::RowHoverHandle(QWidget *parent) : QWidget(parent)
{
    // Presses and hover pass through to the widget underneath, so the grip never takes them from
    // its host.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowHoverHandle::paintEvent(QPaintEvent *)
{
    constexpr qreal dot = 2;
    constexpr qreal gap = 1;
    // The grip is 5 wide and 8 high; in a frame of 8 by 12 it starts at 1.5, 2.
    const qreal gripWidth = 2 * dot + gap;
    const qreal gripHeight = 3 * dot + 2 * gap;
    const QPointF origin((width() - gripWidth) / 2, (height() - gripHeight) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PelkColor::tertiary(palette()));
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 3; ++row)
            painter.drawEllipse(QRectF(origin.x() + column * (dot + gap), origin.y() + row * (dot + gap), dot, dot));
    }
}

} // namespace Pelk
