/*
 * A timer moves an angle on by 30 degrees every 80 ms and asks for a repaint, so a full turn takes
 * 12 steps, or 960 ms. Showing the widget starts the timer and hiding it stops it; the angle is
 * kept in between.
 */
#include "ActivityIndicator.h"

#include "PelkColor.h"

#include <QPainter>

namespace Pelk {

namespace {
constexpr int stepDegrees = 30;
constexpr int stepMilliseconds = 80;
} // namespace

ActivityIndicator::ActivityIndicator(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
    m_timer.setInterval(stepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + stepDegrees) % 360;
        update();
    });
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max<qreal>(1.5, m_side / 7.0);
    const QRectF circle = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // A faint track and the turning arc over it.
    painter.setPen(QPen(PelkColor::quaternary(palette()), pen));
    painter.drawEllipse(circle);
    painter.setPen(QPen(PelkColor::secondary(palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise, so the minus makes a growing
    // phase turn clockwise: phase 30 starts at -480, with a span of 1600.
    painter.drawArc(circle, -m_phase * 16, 100 * 16);
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace Pelk
