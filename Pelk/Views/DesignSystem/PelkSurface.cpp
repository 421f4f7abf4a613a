#include "PelkSurface.h"

#include "PelkColor.h"

#include <QPainter>

namespace Pelk::PelkSurface {

void paintBar(QPainter *painter, const QRect &rect, const QPalette &palette)
{
    painter->fillRect(rect, PelkColor::barMaterial(palette));
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), PelkColor::divider(palette));
}

} // namespace Pelk::PelkSurface
