#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace Pelk {

// The symbols of the queue views that the shared set does not draw, on the same 16-unit grid.
namespace QueueSymbols {
enum class Name {
    pauseCircle,
    playCircle,
    xmarkCircle,
    checkmarkCircleFill,
    trayFull,
    docOnDoc,
    arrowDownApp,  // a square with an arrow coming down into it: a move
    arrowRight,
    arrowLeft,
    trash,
    exclamationTriangle,
    exclamationTriangleFill,
    arrowsCirclepath, // two arrows chasing each other round: sync
};

void paint(QPainter *painter, const QRectF &square, Name name, const QColor &colour, qreal weight = 1.4);
QIcon icon(Name name, const QColor &colour, int side, qreal weight = 1.4);
} // namespace QueueSymbols

} // namespace Pelk
