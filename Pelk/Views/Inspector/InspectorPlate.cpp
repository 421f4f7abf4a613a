#include "InspectorPlate.h"

#include <QPainter>

namespace Pelk {

InspectorPlate::InspectorPlate(Fill fill, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(cornerRadius)
{
}

void InspectorPlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill(palette()));
    const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace Pelk
