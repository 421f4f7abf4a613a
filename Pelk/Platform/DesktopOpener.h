#pragma once

#include <QFuture>
#include <QUrl>

namespace Pelk {

// Opens a file or URL with the desktop's own choice of application (xdg-open, by argument
// vector, with a time limit that never ends the opened application). The future gives whether
// the desktop accepted it.
namespace DesktopOpener {
QFuture<bool> open(const QUrl &url);
// Shows a local item in the desktop's file manager, its folder opened and the item selected
// (org.freedesktop.FileManager1 on the session bus); without one, the item's folder is opened
// as open() would. Returns at once.
void reveal(const QUrl &url);
} // namespace DesktopOpener

} // namespace Pelk
