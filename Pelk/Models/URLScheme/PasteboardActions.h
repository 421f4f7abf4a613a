#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

class QMimeData;

namespace Pelk {

// The clipboard side of the automation actions: the cut marker the file context menu also
// writes, paste into a folder and make-alias. File work runs on the I/O pool; what fails is
// skipped silently, as the URL scheme reports nothing.
namespace PasteboardActions {

// The clipboard type whose text "1" makes a paste move instead of copy.
QString cutMarkerType(); // "ai.pelk.cut-marker"

// Clears the clipboard, then puts the items on it as file URLs with the cut marker set.
void markCut(const QList<QUrl> &items);
bool isCutMarked(const QMimeData *data);

// Copies (or, after a cut, moves) each local item on the clipboard into folder under its own
// name; an item whose name is taken there, or a folder pasted into itself or below itself, is
// skipped. A move across devices copies completely before it removes the source. After a
// move the clipboard is cleared; after a copy it is left as it was.
QCoro::Task<> paste(QUrl folder);

// "Report.pdf" gives "Report alias.pdf", "Photos" gives "Photos alias".
QString aliasName(const QString &itemName);
// Makes a symbolic link to the item beside it under aliasName; nothing replaces anything.
QCoro::Task<> makeAlias(QUrl item);

} // namespace PasteboardActions

} // namespace Pelk
