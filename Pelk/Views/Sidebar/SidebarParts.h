#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QMenu;
class QMimeData;
class QToolButton;
class QWidget;

namespace Pelk {

class AppState;

// What the sidebar's sections share.
namespace SidebarParts {
// A small flat button of a section header: a symbol, its tooltip and assistive texts.
QToolButton *headerButton(const QString &symbol, const QString &tooltip, const QString &accessibleName,
                          const QString &accessibleDescription = {});
// Moves the active tab of the active pane to the folder, then remembers the panes' folders.
void openInActiveTab(AppState *app, const QUrl &folder);
// Puts the text on the clipboard as plain text, in place of whatever it held.
void copyText(const QString &text);
// The local folders of dropped data that exist as folders.
QList<QUrl> droppedFileURLs(const QMimeData *data);
// A menu entry with a plain-text label.
void addEntry(QMenu *menu, const QString &label, std::function<void()> action);
} // namespace SidebarParts

} // namespace Pelk
