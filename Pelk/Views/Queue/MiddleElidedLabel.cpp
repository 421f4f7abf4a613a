/*
 * Paints its text on one line, elided anew at each paint, and reports a minimum width of just
 * "M…M" so that a layout may shrink the label below its text.
 */
#include "MiddleElidedLabel.h"

#include <QPainter>

namespace Pelk {

QSize MiddleElidedLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), QLabel::minimumSizeHint().height());
}

void MiddleElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
}

} // namespace Pelk
