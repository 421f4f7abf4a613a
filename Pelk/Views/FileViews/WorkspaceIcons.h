#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>

namespace Pelk {

// The desktop's file icons: the icon theme's icon for a file's MIME type, the places icons
// of the standard folders, and a bundled drawing when the theme has nothing, so a bare
// session (offscreen, a plain X server) still shows folders and documents.
struct WorkspaceIcon
{
    QIcon icon;
    // False when the name alone could not tell the type (no or an ambiguous extension): the
    // icon is a guess until the file's content has been looked at (sniffMimeName).
    bool final = true;
};

namespace WorkspaceIcons {
// Main thread. From the name and the folder flag only; never touches the disk.
WorkspaceIcon byName(const QUrl &url, bool isDirectory);
// Main thread. The icon of a MIME type name, remembered per name.
QIcon forMimeName(const QString &mimeName);
// Any thread. The MIME type name of a local file, from its name and, where that does not
// settle it, its first bytes.
QString sniffMimeName(const QString &path);

QIcon genericFolder();
QIcon genericDocument();
} // namespace WorkspaceIcons

} // namespace Pelk
