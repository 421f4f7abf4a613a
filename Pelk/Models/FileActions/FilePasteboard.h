#pragma once

#include "Transfers/TransferJob.h"

#include <QList>
#include <QString>
#include <QUrl>

class QClipboard;
class QMimeData;

namespace Pelk {

// Files on the clipboard: Cut and Copy write the item URLs (text/uri-list, and the desktop's
// "x-special/gnome-copied-files" list headed "cut" or "copy"); a cut adds the cut marker (the
// type "ai.pelk.cut-marker" holding "1", and KDE's "application/x-kde-cutselection"), so that
// a paste moves them and then clears the clipboard. Files cut or copied in the desktop's file
// manager paste by the same rule; our own marker decides when it is there.
namespace FilePasteboard {

inline const QString cutMarkerType = QStringLiteral("ai.pelk.cut-marker");

void writeFiles(QClipboard &clipboard, const QList<QUrl> &urls, bool cut);
// Paste is offered when the clipboard holds a cut marker (whatever its value) or URLs.
bool canPaste(const QMimeData *data);
// A cut only when the marker reads "1" exactly.
bool isCut(const QMimeData *data);
// The clipboard's URLs that name local files, in order; other URLs are never pasted.
QList<QUrl> pastedFiles(const QMimeData *data);
// One job per item into the folder, under the item's own name, conflicts asked about.
QList<TransferJob> pasteJobs(const QList<QUrl> &urls, const QUrl &folder, bool cut);

// One line per item, joined by single line feeds (no final one): the file paths, or with
// asURLs the absolute URL texts.
QString pathsText(const QList<QUrl> &urls, bool asURLs);
void writeText(QClipboard &clipboard, const QString &text);

} // namespace FilePasteboard

} // namespace Pelk
