#pragma once

#include <QObject>
#include <QVariantAnimation>

namespace Pelk {

// A value that sweeps linearly from `from` to `to` over and over without reversing, for the
// loading bar and the placeholder shimmer. Its owner starts it when shown and stops it when
// hidden, so nothing animates off screen.
class LoopingPhase : public QObject
{
    Q_OBJECT
public:
    LoopingPhase(qreal from, qreal to, int durationMs, QObject *parent = nullptr);

    qreal value() const { return m_value; }
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    void start();
    // Stops and goes back to `from`.
    void stop();

Q_SIGNALS:
    void changed();

private:
    qreal m_from;
    qreal m_value;
    QVariantAnimation m_animation;
};

} // namespace Pelk
