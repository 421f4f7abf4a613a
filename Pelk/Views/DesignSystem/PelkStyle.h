#pragma once

#include <QProxyStyle>

namespace Pelk {

// The application's style: the desktop's own, except that the outline of a check box or radio
// button stands out from the surfaces around it (3:1). Fusion draws it a shade darker than the
// window, which leaves an unchecked box faint on a light window and all but invisible on a
// dark one. And the default push button shows when it holds the focus.
class PelkStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit PelkStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    // A default push button that holds the focus shows it.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // Puts the application under this style, once; the desktop's style stays its base.
    static void install();
};

} // namespace Pelk
