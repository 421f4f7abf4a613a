/*
 * Paints a progress bar without a known end, its block placed by a LoopingPhase whose changes
 * request repaints. Showing the widget starts the phase and hiding it stops it, so a hidden bar
 * causes no repaints.
 */
#include "IndeterminateBar.h"

#include "Views/DesignSystem/LoopingPhase.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QPainter>

namespace Pelk {

IndeterminateBar::IndeterminateBar(QWidget *parent) : QWidget(parent), m_phase(new LoopingPhase(-0.3, 1.0, 1000, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_phase, &LoopingPhase::changed, this, qOverload<>(&QWidget::update));
}

qreal IndeterminateBar::phase() const
{
    return m_phase->value();
}

bool IndeterminateBar::isAnimating() const
{
    return m_phase->isRunning();
}

void IndeterminateBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor accent = PelkColor::accent(palette());
    const QRectF bar = QRectF(rect());
    painter.fillRect(bar, PelkColor::withAlpha(accent, 0.15));
    // At a width of 200, phase 0.5 puts the block from 100 to 160. At -0.3 it ends at the left
    // edge and at 1.0 it starts at the right one, so the loop restarts out of sight.
    const QRectF block(bar.left() + m_phase->value() * bar.width(), bar.top(), 0.3 * bar.width(), bar.height());
    painter.fillRect(block.intersected(bar), accent);
}

void IndeterminateBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_phase->start();
}

void IndeterminateBar::hideEvent(QHideEvent *event)
{
    m_phase->stop();
    QWidget::hideEvent(event);
}

} // namespace Pelk
