#pragma once

#include <QString>

class QWidget;

namespace Pelk {

// What a pane says of a control whose preference nothing in Pelk reads yet
// (UnreadPreferences): the control's tooltip carries storedOnly(); sections made only of
// such controls say it in their footer too, and the safety switches under their titles.
namespace SettingsNotes {

QString storedOnly();
// The tooltip of a Privacy "Clear …" button whose history nothing keeps yet.
QString nothingKept();
// Gives every control under pane that edits an unread preference the stored-only tooltip
// (after any tooltip of its own).
void markUnread(QWidget *pane);

} // namespace SettingsNotes

} // namespace Pelk
