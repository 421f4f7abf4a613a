#pragma once

#include <QObject>
#include <QRect>

class QWidget;

namespace Pelk {

// Every window and sheet opens inside the room its screen leaves (the available geometry,
// without the desktop's panels), sized down where it would not fit: a window larger than its
// screen would open with its edge, its title bar or its buttons out of reach.
class ScreenFit : public QObject
{
    Q_OBJECT
public:
    // From now on, each window of the application is fitted as it is shown, where there is a
    // display to fit it to (not on the offscreen platform). Once per process,
    // however often it is asked: the watcher lives on the application object.
    static void install();

    // The frame moved and, where it is larger, shrunk so that it lies inside available.
    static QRect fitted(const QRect &frame, const QRect &available);
    // Fits a window (its frame) into the available geometry of its screen; a minimum size the
    // screen cannot hold is lowered to what it can.
    static void fit(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace Pelk
