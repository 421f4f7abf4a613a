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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fill m_fill;
    qreal m_radius;
};

} // namespace Pelk
