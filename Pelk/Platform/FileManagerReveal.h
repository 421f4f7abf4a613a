#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QUrl>

namespace Pelk {

// Shows items selected in the desktop's file manager, through the freedesktop.org
// FileManager1 interface on the session bus ("ShowItems"). The call is sent without waiting
// for an answer; nothing is reported, also when no file manager answers. Only local files can
// be revealed: other URLs are left out.
namespace FileManagerReveal {
void reveal(const QList<QUrl> &items);
void reveal(const QList<QUrl> &items, const QDBusConnection &bus);
// The menu entry that reveals, in this desktop's terms.
QString entryTitle();
} // namespace FileManagerReveal

} // namespace Pelk
