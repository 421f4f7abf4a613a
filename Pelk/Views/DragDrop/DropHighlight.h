#pragma once

#include <QRect>
#include <QWidget>

class QPropertyAnimation;

namespace Pelk {

// The mark of a drop target while a drag hovers over it: a rounded frame, stroked inside in
// the accent colour 2 pixels wide, on the accent at 8%. It lies over its target (in its
// parent's coordinates), takes no clicks or drops, and fades in and out quickly unless motion
// is reduced.
class DropHighlight : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    static constexpr qreal rowRadius = 4;  // a folder row
    static constexpr qreal areaRadius = 6; // a whole file list

    explicit DropHighlight(QWidget *parent);

    // Marks target (null rect: nothing).
    void setTarget(const QRect &target, qreal cornerRadius);
    void clear() { setTarget(QRect(), 0); }
    bool isActive() const { return !m_target.isNull(); }
    const QRect &target() const { return m_target; }
    qreal cornerRadius() const { return m_radius; }

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fadeTo(qreal opacity);

    QRect m_target;
    qreal m_radius = 0;
    qreal m_opacity = 0;
    QPropertyAnimation *m_fade;
};

} // namespace Pelk
