/*
 * Paints the preview symbols: a photo, a film strip and a page with a question mark. Helpers
 * return the line work, which is stroked first; the photo's sun and the question mark's dot are
 * then filled as separate paths. Other names return false undrawn.
 */
#include "PelkSymbolNavigation.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk::PelkSymbol {

namespace {

QPainterPath photoFrame()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 3, 13, 10), 1.6, 1.6);
    // A hill rising from the lower left, a smaller one behind it on the right.
    path.moveTo(1.8, 11.5);
    path.lineTo(6, 7.2);
    path.lineTo(9.5, 10.6);
    // Starts on the first hill's right slope, which is at about y 9.7 when x is 8.6, so the second
    // hill seems to stand behind it.
    path.moveTo(8.6, 9.7);
    path.lineTo(10.6, 7.8);
    path.lineTo(14.2, 11.2);
    return path;
}

QPainterPath filmStrip()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(2.5, 1.5, 11, 13), 1.4, 1.4);
    path.moveTo(5.2, 1.5);
    path.lineTo(5.2, 14.5);
    path.moveTo(10.8, 1.5);
    path.lineTo(10.8, 14.5);
    path.moveTo(5.2, 8);
    path.lineTo(10.8, 8);
    // The sprocket holes along both edges.
    for (const qreal y : {4.2, 8.0, 11.8}) {
        // At y 8 these two marks meet the line between the frames and form one line across the
        // strip.
        path.moveTo(2.5, y);
        path.lineTo(5.2, y);
        path.moveTo(10.8, y);
        path.lineTo(13.5, y);
    }
    return path;
}

QPainterPath questionPage()
{
    QPainterPath path = docOutline();
    // The question mark.
    path.moveTo(6.3, 7.4);
    path.cubicTo(6.3, 5.4, 9.7, 5.4, 9.7, 7.4);
    path.cubicTo(9.7, 8.8, 8, 8.8, 8, 10.4);
    return path;
}

} // namespace

bool paintPreviewSymbol(QPainter *painter, Name name, const QColor &colour, qreal weight)
{
    switch (name) {
    case Name::photo: {
        stroke(painter, photoFrame(), colour, weight);
        QPainterPath sun;
        sun.addEllipse(QPointF(10.8, 5.8), 1.1, 1.1);
        fill(painter, sun, colour);
        return true;
    }
    case Name::film: stroke(painter, filmStrip(), colour, weight); return true;
    case Name::docQuestionmark: {
        stroke(painter, questionPage(), colour, weight);
        QPainterPath dot;
        // Its top edge at 11.55 sits 1.15 units below the hook's end at y 10.4.
        dot.addEllipse(QPointF(8, 12.3), 0.75, 0.75);
        fill(painter, dot, colour);
        return true;
    }
    default: return false;
    }
}

} // namespace Pelk::PelkSymbol
