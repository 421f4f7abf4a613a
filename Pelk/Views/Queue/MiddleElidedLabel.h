#pragma once

#include <QLabel>

namespace Pelk {

// A one-line label that shortens its text in the middle to the width it is given (paths keep
// their start and their name). Its whole text stays in text() and in the tooltip.
class MiddleElidedLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Pelk
