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
// Pelk's own list of the locations of remote items on the clipboard, one URL a line.
inline const QString remoteItemsType = QStringLiteral("application/x-pelk-remote-items");

void writeFiles(QClipboard &clipboard, const QList<QUrl> &urls, bool cut);
// Items of a remote connection: their addresses as plain text, one a line, which any other
// program can use, and Pelk's own list of their locations, so that a paste here can say why it
// takes none of them. No URL list: no file manager can fetch a pelk- location, and a paste
// elsewhere must not pretend it could.
void writeRemoteItems(QClipboard &clipboard, const QList<QUrl> &locations, const QStringList &addresses);
// Whether the clipboard holds items of a remote connection (written by writeRemoteItems, or
// their pelk- location URLs as earlier versions put them there).
bool holdsRemoteItems(const QMimeData *data);
// Paste is offered when the clipboard holds a cut marker (whatever its value), URLs or
// remote items (a paste then says why it cannot take them).
bool canPaste(const QMimeData *data);
// A cut only when the marker reads "1" exactly.
bool isCut(const QMimeData *data);
// The clipboard's URLs that name local files, in order; other URLs are never pasted.
QList<QUrl> pastedFiles(const QMimeData *data);
// One job per item into the folder, under the item's own name, conflicts asked about.
QList<TransferJob> pasteJobs(const QList<QUrl> &urls, const QUrl &folder, bool cut);
// Why the transfer queue takes none of them, as a paste (and a copy or move to the other pane)
// says it: items of a remote connection, or a remote folder to put items in.
QString remoteItemsMessage();
QString remoteFolderMessage();

// One line per item, joined by single line feeds (no final one): the file paths, or with
// asURLs the absolute URL texts.
QString pathsText(const QList<QUrl> &urls, bool asURLs);
void writeText(QClipboard &clipboard, const QString &text);

} // namespace FilePasteboard

} // namespace Pelk
