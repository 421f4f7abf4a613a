#pragma once

#include <QList>
#include <QUrl>

namespace Pelk {

// What this desktop offers for handing files to someone: a new mail with them attached
// (xdg-email, by argument vector) and the files on the clipboard as a URI list.
namespace DesktopSharing {
bool canEmail();
// Starts the mail program; returns at once, reports nothing.
void sendByEmail(const QList<QUrl> &files);
void copyFiles(const QList<QUrl> &files);
} // namespace DesktopSharing

} // namespace Pelk
