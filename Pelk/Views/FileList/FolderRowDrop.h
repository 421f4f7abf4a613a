#pragma once

#include "Filesystem/FileEntry.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace Pelk {

// What a drop of files onto a folder row does. The pane draws the row's drag-hover highlight
// (PaneView::fileTargetAt) and, on a drop, hands the URLs to the window's drop handling or
// shows the message.
namespace FolderRowDrop {
inline const QString alreadyHereMessage = QStringLiteral("Already in this folder \u2014 nothing to move.");

enum class Outcome {
    handOff,     // give every dropped URL to the drop handling; accept the drop
    alreadyHere, // refuse the drop and show alreadyHereMessage
};

// Only rows of local folders take drops (a remote folder takes no local jobs).
bool accepts(const FileEntry &entry);
// Hands off when at least one dropped URL lies outside `folder` (by standardised parent);
// refuses when every one already lies directly in it, or nothing was dropped.
Outcome outcome(const QList<QUrl> &dropped, const QUrl &folder);
} // namespace FolderRowDrop

} // namespace Pelk
