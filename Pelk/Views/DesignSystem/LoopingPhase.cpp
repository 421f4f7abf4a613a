/*
 * Wraps an endless linear animation, copying each value it reports into m_value before signalling
 * the change.
 */
#include "LoopingPhase.h"

namespace Pelk {

LoopingPhase::LoopingPhase(qreal from, qreal to, int durationMs, QObject *parent)
    : QObject(parent), m_from(from), m_value(from)
{
    m_animation.setStartValue(from);
    m_animation.setEndValue(to);
    m_animation.setDuration(durationMs);
    m_animation.setLoopCount(-1);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_value = value.toReal();
        Q_EMIT changed();
    });
}

void LoopingPhase::start()
{
    if (!isRunning())
        m_animation.start();
}

void LoopingPhase::stop()
{
    m_animation.stop();
    // Stopping the animation does not rewind the copied value, so it is reset here and listeners
    // are told.
    m_value = m_from;
    Q_EMIT changed();
}

} // namespace Pelk
