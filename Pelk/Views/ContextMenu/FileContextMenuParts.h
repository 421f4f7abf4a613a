#pragma once

#include "FileContextMenu.h"

#include "Models/Shortcuts/CommandID.h"
#include "Views/Commands/FixedCommands.h"

#include <QKeySequence>
#include <QString>

class QAction;
class QMenu;

namespace Pelk::FileContextMenuParts {

// A text entry with an optional shortcut shown beside it, running action when chosen.
QAction *addEntry(QMenu *menu, const QString &title, std::function<void()> action, const QKeySequence &keys = {});

void addOpenSection(QMenu *menu, const FileContextMenuContext &context, const FileContextMenuFacts &facts);
void addEditSection(QMenu *menu, const FileContextMenuContext &context);
void addInfoSection(QMenu *menu, const FileContextMenuContext &context);
void addTagsSection(QMenu *menu, const FileContextMenuContext &context);
void addGitSection(QMenu *menu, const FileContextMenuContext &context, const QUrl &root);
void addSendToSection(QMenu *menu, const FileContextMenuContext &context);
// Copy Path, Copy as URL and Copy as POSIX Path of the targets.
void addCopyPathEntries(QMenu *menu, const FileContextMenuContext &context);
void addViewSection(QMenu *menu, const FileContextMenuContext &context);

// The entry's folder: the entry when it is a folder, else the folder that holds it.
QUrl entryFolder(const FileContextMenuContext &context);
// The key shown beside an entry: the key, bound now, of the window's command that does the
// same to the selection, so the key pressed later in the list does what the entry says (the
// command's default key where the menu stands outside a window).
QKeySequence keyOf(const FileContextMenuContext &context, FixedCommand command);
QKeySequence keyOf(const FileContextMenuContext &context, CommandID command);
// A warning alert with a default first button; true when that button was chosen.
bool confirm(QWidget *window, const QString &message, const QString &informative, const QString &button);

} // namespace Pelk::FileContextMenuParts
