#pragma once

#include <QWidget>

namespace Pelk {

class LauncherCoordinator;
class LauncherView;

// The launcher's own window: frameless, above other windows, on every virtual desktop, kept
// out of the task bar, 720 by 440, drawn as a translucent rounded card (radius 14) around the
// launcher view. It hides when another window takes the focus. Made by the coordinator.
class LauncherPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LauncherPanel(LauncherCoordinator *coordinator);

    LauncherView *view() const { return m_view; }
    // Shown in front with the keyboard focus.
    void present();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    LauncherCoordinator *m_coordinator;
    LauncherView *m_view;
};

} // namespace Pelk
