/*
 * Paints placeholder rows and animates a light band over them by repainting whenever a looping
 * phase value changes. The phase runs from 0 to 1 and is a child of the widget; showing the widget
 * starts it and hiding stops it, so it costs no repaints while out of sight. Painting reads the
 * phase afresh and keeps no other state between frames.
 */
#include "RemoteLoadingSkeleton.h"

#include "Views/DesignSystem/LoopingPhase.h"
#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QLinearGradient>
#include <QPainter>

#include <array>

namespace Pelk {

namespace {
constexpr qreal rowHeight = 22;
constexpr qreal rowSpacing = 6;
constexpr qreal horizontalPadding = 14;
constexpr qreal verticalPadding = 12;
constexpr qreal cellSpacing = 8;
constexpr qreal iconSide = 16;
constexpr qreal nameHeight = 12;
constexpr QSizeF tailSize(60, 10);
} // namespace

RemoteLoadingSkeleton::RemoteLoadingSkeleton(QWidget *parent)
    : QWidget(parent), m_phase(new LoopingPhase(0.0, 1.0, PelkAnimation::shimmer.durationMs, this))
{
    setAccessibleName(QStringLiteral("Loading…"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_phase, &LoopingPhase::changed, this, qOverload<>(&QWidget::update));
}

// The double modulo keeps the index in 0 to 7 for negative rows too: row 9 gives 1 and 0.6, row -1
// gives 7 and 0.9.
qreal RemoteLoadingSkeleton::widthFraction(int row)
{
    static constexpr std::array<qreal, 8> fractions = {0.85, 0.6, 0.95, 0.7, 0.5, 0.8, 0.65, 0.9};
    return fractions[size_t(((row % 8) + 8) % 8)];
}

qreal RemoteLoadingSkeleton::phase() const
{
    return m_phase->value();
}

bool RemoteLoadingSkeleton::isAnimating() const
{
    return m_phase->isRunning();
}

QSize RemoteLoadingSkeleton::sizeHint() const
{
    // The height comes to 24 of padding, 176 of rows and 42 of gaps, 242 in all.
    return QSize(400, int(2 * verticalPadding + rowCount * rowHeight + (rowCount - 1) * rowSpacing));
}

void RemoteLoadingSkeleton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QColor primary = PelkColor::primary(palette());
    const qreal phase = m_phase->value();
    // The band is placed in each shape's own width, so every shape shows it at the same phase.
    QLinearGradient shimmer(QPointF(phase - 0.3, 0), QPointF(phase + 0.3, 0));
    // Object mode reads the stops as fractions of each shape's bounding box: at phase 0.5 the band
    // spans 0.2 to 0.8 of a shape and is strongest at its middle.
    shimmer.setCoordinateMode(QGradient::ObjectMode);
    shimmer.setColorAt(0, PelkColor::withAlpha(primary, 0.07));
    shimmer.setColorAt(0.5, PelkColor::withAlpha(primary, 0.16));
    shimmer.setColorAt(1, PelkColor::withAlpha(primary, 0.07));
    painter.setBrush(shimmer);

    const qreal left = horizontalPadding;
    const qreal right = width() - horizontalPadding;
    for (int row = 0; row < rowCount; ++row) {
        const qreal top = verticalPadding + row * (rowHeight + rowSpacing);
        const qreal middle = top + rowHeight / 2;
        painter.drawRoundedRect(QRectF(left, middle - iconSide / 2, iconSide, iconSide), 3, 3);
        const qreal tailLeft = right - tailSize.width();
        const qreal nameLeft = left + iconSide + cellSpacing;
        // At a width of 400 the name starts at 38 and the tail at 326, which leaves 280, and row 0
        // fills 238 of it. The clamp keeps a narrow widget from asking for a bar of negative
        // width.
        const qreal room = std::max<qreal>(0, tailLeft - cellSpacing - nameLeft);
        painter.drawRoundedRect(QRectF(nameLeft, middle - nameHeight / 2, room * widthFraction(row), nameHeight), 3, 3);
        painter.drawRoundedRect(QRectF(QPointF(tailLeft, middle - tailSize.height() / 2), tailSize), 3, 3);
    }
}

void RemoteLoadingSkeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!PelkAnimation::reduceMotion())
        m_phase->start();
}

void RemoteLoadingSkeleton::hideEvent(QHideEvent *event)
{
    m_phase->stop();
    QWidget::hideEvent(event);
}

} // namespace Pelk
