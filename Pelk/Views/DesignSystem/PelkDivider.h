#pragma once

#include <QWidget>

namespace Pelk {

// The thin divider: a one-pixel line in the separator colour that spans what its container
// offers along its axis (horizontal: 1 pixel high and as wide as offered; vertical: 1 pixel
// wide and as high as offered).
class PelkDivider : public QWidget
{
    Q_OBJECT
public:
    enum class Axis { horizontal, vertical };

    explicit PelkDivider(Axis axis, QWidget *parent = nullptr);

    Axis axis() const { return m_axis; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Axis m_axis;
};

} // namespace Pelk
