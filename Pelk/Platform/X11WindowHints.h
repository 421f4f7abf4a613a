#pragma once

class QWindow;

namespace Pelk {

// Window-manager hints Qt has no call for, set on a window that is not mapped yet. Where the
// session is no X11 one (Wayland, offscreen) nothing is set.
namespace X11WindowHints {
// Shown on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky state).
void setOnAllDesktops(QWindow *window);
} // namespace X11WindowHints

} // namespace Pelk
