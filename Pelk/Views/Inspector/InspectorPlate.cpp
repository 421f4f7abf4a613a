/*
 * Paints a rounded background in a colour taken from the palette, and works out text colours that
 * stay readable on such a fill.
 */
#include "InspectorPlate.h"

#include "Views/DesignSystem/PelkContrast.h"

#include <QPainter>

namespace Pelk {

InspectorPlate::InspectorPlate(Fill fill, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(cornerRadius)
{
}

QColor InspectorPlate::legibleOn(const QColor &colour, const Fill &fill, const QPalette &palette, qreal target)
{
    const QColor plate = PelkContrast::over(fill(palette), palette.color(QPalette::Window));
    QPalette behind = palette;
    // All three surface roles become the blended plate colour, so the contrast helper meets that
    // colour whichever of them it consults.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        behind.setColor(role, plate);
    return PelkContrast::legible(colour, behind, target);
}

void InspectorPlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill(palette()));
    // A negative radius, such as capsule, means half the height: a plate 20 high gets round ends
    // of radius 10.
    const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace Pelk
