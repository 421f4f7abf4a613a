/*
 * Fades a widget through a temporary opacity effect and moves a scroll bar through an animation
 * the caller supplies. Both first end a running animation, then ask isIdentity() whether to jump
 * straight to the result.
 */
#include "MotionAwareTransition.h"

#include <QAbstractSlider>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace Pelk::MotionAwareTransition {

namespace {
constexpr const char *animationName = "pelkMotionAwareFade";
} // namespace

bool isIdentity()
{
    return PelkAnimation::reduceMotion();
}

void scrollTo(QAbstractSlider *bar, QVariantAnimation *animation, int target)
{
    animation->stop();
    if (isIdentity() || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->start();
}

void setVisible(QWidget *widget, bool visible, PelkAnimation::Spec spec)
{
    const auto scope = Qt::FindDirectChildrenOnly;
    // The fade is a named direct child of the widget, which is how a later call finds it. Stopped
    // midway it emits no finished signal, so its closing step cannot undo the new change.
    if (auto *running = widget->findChild<QPropertyAnimation *>(QLatin1String(animationName), scope)) {
        running->stop();
        running->deleteLater();
    }
    if (isIdentity()) {
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(visible);
        return;
    }
    // An effect still in place means a fade was cut short: a widget fading out counts as visible,
    // so visibility alone would not do.
    if (visible == widget->isVisible() && !widget->graphicsEffect())
        return;
    auto *effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setObjectName(QLatin1String(animationName));
    fade->setDuration(spec.durationMs);
    fade->setEasingCurve(spec.easing);
    fade->setStartValue(visible ? 0.0 : 1.0);
    fade->setEndValue(visible ? 1.0 : 0.0);
    if (visible)
        widget->show();
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget, visible] {
        // Removing the effect also deletes it, and the widget paints directly again.
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(visible);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace Pelk::MotionAwareTransition
