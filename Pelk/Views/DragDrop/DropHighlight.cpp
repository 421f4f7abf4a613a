/*
 * Frames a drop target by moving one overlay widget from target to target and animating its
 * opacity property. setTarget() stores the rectangle, shows the widget before fading in, and
 * leaves it in place to fade out when the rectangle is null. Each animation step calls
 * setOpacity(), which repaints, and the widget hides itself once a fade ends at 0.
 */
#include "DropHighlight.h"

#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace Pelk {

DropHighlight::DropHighlight(QWidget *parent)
    : QWidget(parent)
    , m_fade(new QPropertyAnimation(this, "opacity", this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_fade->setDuration(PelkAnimation::micro.durationMs);
    m_fade->setEasingCurve(PelkAnimation::micro.easing);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_opacity <= 0)
            hide();
    });
    hide();
}

void DropHighlight::setTarget(const QRect &target, qreal cornerRadius)
{
    if (target == m_target && cornerRadius == m_radius)
        return;
    // Read before m_target changes: going from one row straight to another moves the frame at its
    // present opacity, without a second fade.
    const bool wasActive = isActive();
    m_target = target;
    m_radius = cornerRadius;
    if (isActive()) {
        setGeometry(target);
        raise();
        show();
        update();
        if (!wasActive)
            fadeTo(1);
    } else {
        fadeTo(0);
    }
}

void DropHighlight::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void DropHighlight::fadeTo(qreal opacity)
{
    m_fade->stop();
    if (PelkAnimation::reduceMotion()) {
        setOpacity(opacity);
        setVisible(opacity > 0);
        return;
    }
    // Starting from the present opacity keeps a turn-around smooth: cleared at 0.4 on the way in,
    // it goes from 0.4 to 0.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(opacity);
    m_fade->start();
}

void DropHighlight::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QColor accent = PelkColor::accent(palette());
    // Stroked inside the shape: the 2-pixel line lies within the target's bounds.
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    painter.fillPath(path, PelkColor::withAlpha(accent, 0.08));
    painter.setPen(QPen(accent, 2));
    painter.drawPath(path);
}

} // namespace Pelk
