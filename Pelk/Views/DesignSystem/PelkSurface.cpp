/*
 * Paints the bar background directly and builds divider widgets whose colour is refreshed through
 * PaletteFollower.
 */
#include "PelkSurface.h"

#include "PaletteFollower.h"
#include "PelkColor.h"

#include <QPainter>
#include <QWidget>

namespace Pelk::PelkSurface {

void paintBar(QPainter *painter, const QRect &rect, const QPalette &palette)
{
    painter->fillRect(rect, PelkColor::barMaterial(palette));
    // QRect::bottom() is the last row inside the rectangle: top 0 and height 30 give row 29.
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), PelkColor::divider(palette));
}

QWidget *makeDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *divider = new QWidget(parent);
    if (orientation == Qt::Vertical)
        divider->setFixedWidth(1);
    else
        divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    PaletteFollower::follow(divider, QStringLiteral("divider"), [](QWidget *target, const QPalette &inherited) {
        const QColor colour = PelkColor::divider(inherited);
        // Stops when the colour already matches, since setPalette would otherwise announce another
        // palette change for nothing.
        if (target->palette().color(QPalette::Window) == colour)
            return;
        QPalette colours = target->palette();
        colours.setColor(QPalette::Window, colour);
        target->setPalette(colours);
    });
    return divider;
}

} // namespace Pelk::PelkSurface
