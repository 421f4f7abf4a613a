#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <functional>

namespace Pelk {

// A container drawn on a rounded fill: the inspector's chips, pills and badges (a capsule) and
// its cards and add row (a fixed corner radius). The fill is worked out from the palette at
// each paint, so it follows light and dark.
class InspectorPlate : public QWidget
{
    Q_OBJECT
public:
    using Fill = std::function<QColor(const QPalette &)>;
    static constexpr qreal capsule = -1;

    InspectorPlate(Fill fill, qreal cornerRadius, QWidget *parent = nullptr);

    // A colour for what is drawn on a plate of that fill: moved only as far as it must to reach
    // target against the fill laid over the column (the palette's window), and against the
    // palette's own surfaces.
    static QColor legibleOn(const QColor &colour, const Fill &fill, const QPalette &palette, qreal target);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fill m_fill;
    qreal m_radius;
};

} // namespace Pelk
