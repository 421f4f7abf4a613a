#pragma once

#include <QWidget>

namespace Pelk {

// A grip of six dots (two columns of three) in the tertiary colour, centred in the frame its
// host gives it (the sidebar's favourite rows use 8 by 12). Decoration only.
class RowHoverHandle : public QWidget
{
    Q_OBJECT
public:
    explicit RowHoverHandle(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(8, 12); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Pelk
