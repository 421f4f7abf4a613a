/*
 * Writes files to the clipboard in several formats at once, reads them back, and turns what was
 * read into transfer jobs. The readers take a QMimeData that may be null and answer no or an empty
 * list for it. The cut flag and the URL list are read separately, by isCut and pastedFiles, and
 * meet again as arguments of pasteJobs. Nothing here starts a transfer: pasteJobs only builds the
 * list.
 */
#include "FilePasteboard.h"

#include "Models/AppState/LocalURL.h"
#include "Platform/FileNameCodec.h"

#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QObject>

#include <algorithm>

namespace Pelk::FilePasteboard {

namespace {

// The desktops' own forms: GNOME's list ("cut" or "copy", then one URL a line) and KDE's
// marker ("1" for a cut), so that a cut here is a cut in the desktop's file manager too.
const QString gnomeFilesType = QStringLiteral("x-special/gnome-copied-files");
const QString kdeCutType = QStringLiteral("application/x-kde-cutselection");

QList<QByteArray> gnomeLines(const QMimeData *data)
{
    return data->data(gnomeFilesType).split('\n');
}

} // namespace

void writeFiles(QClipboard &clipboard, const QList<QUrl> &urls, bool cut)
{
    // setMimeData() takes ownership, so the object is not deleted here.
    auto *data = new QMimeData;
    data->setUrls(urls); // text/uri-list
    QByteArray gnome = cut ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy");
    for (const QUrl &url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(gnomeFilesType, gnome);
    if (cut) {
        data->setData(cutMarkerType, QByteArrayLiteral("1"));
        data->setData(kdeCutType, QByteArrayLiteral("1"));
    }
    clipboard.setMimeData(data); // replaces (clears) whatever was there
}

void writeRemoteItems(QClipboard &clipboard, const QList<QUrl> &locations, const QStringList &addresses)
{
    auto *data = new QMimeData;
    data->setText(addresses.join(QLatin1Char('\n')));
    QByteArray listed;
    for (const QUrl &location : locations)
        listed += location.toEncoded() + '\n';
    data->setData(remoteItemsType, listed);
    clipboard.setMimeData(data);
}

bool holdsRemoteItems(const QMimeData *data)
{
    if (!data)
        return false;
    if (data->hasFormat(remoteItemsType))
        return true;
    const QList<QUrl> urls = data->urls();
    // One remote URL among local ones is enough.
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
        return !url.isLocalFile() && url.scheme().startsWith(QLatin1String("pelk-"));
    });
}

bool canPaste(const QMimeData *data)
{
    // This can be true where pastedFiles gives nothing: a web link has URLs, but none of them
    // names a local file.
    return data
        && (data->hasFormat(cutMarkerType) || data->hasUrls() || data->hasFormat(gnomeFilesType) || data->hasFormat(remoteItemsType));
}

bool isCut(const QMimeData *data)
{
    if (!data)
        return false;
    // The first marker present decides alone, whatever it holds. With our marker reading "0", a
    // GNOME list headed "cut" is not consulted and the answer is a copy.
    if (data->hasFormat(cutMarkerType))
        return data->data(cutMarkerType) == "1";
    if (data->hasFormat(kdeCutType))
        return data->data(kdeCutType) == "1";
    return data->hasFormat(gnomeFilesType) && gnomeLines(data).constFirst().trimmed() == "cut";
}

QList<QUrl> pastedFiles(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data)
        return files;
    QList<QUrl> urls = data->urls();
    // The GNOME list is only a fallback. A source that offers both forms would otherwise have each
    // file pasted twice.
    if (urls.isEmpty() && data->hasFormat(gnomeFilesType)) {
        const QList<QByteArray> lines = gnomeLines(data);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines.at(i).trimmed().isEmpty())
                urls << QUrl::fromEncoded(lines.at(i).trimmed());
        }
    }
    for (const QUrl &url : std::as_const(urls)) {
        // isLocalFile() looks at the scheme alone, so a file URL with a relative path still has to
        // be dropped here.
        if (url.isLocalFile() && QDir::isAbsolutePath(FileNameCodec::localPath(url)))
            files << url;
    }
    return files;
}

QList<TransferJob> pasteJobs(const QList<QUrl> &urls, const QUrl &folder, bool cut)
{
    QList<TransferJob> jobs;
    // Through the codec: a name that is not UTF-8 is pasted under its own bytes.
    const QString folderPath = LocalURL::cleanPath(folder).value_or(QString());
    for (const QUrl &url : urls) {
        // The last component of the path: "/a/b.txt" gives "b.txt" and "/" gives nothing. A URL
        // without a clean path ends up empty too, so the result can be shorter than urls.
        const QString name = LocalURL::cleanPath(url).value_or(QString()).section(QLatin1Char('/'), -1);
        if (name.isEmpty())
            continue; // the root has no name to paste under
        // For the root the base is emptied, so the destination is "/b.txt" and not "//b.txt".
        const QString base = folderPath == QLatin1String("/") ? QString() : folderPath;
        const QUrl destination = FileNameCodec::fileUrl(base + QLatin1Char('/') + name);
        jobs << TransferJob::make(cut ? TransferKind::move : TransferKind::copy, url, destination,
                                  ConflictPolicy::askEachTime);
    }
    return jobs;
}

QString remoteItemsMessage()
{
    return QObject::tr("Items of a remote connection can’t be pasted into a folder, because the transfer queue "
                       "copies local items only.");
}

QString remoteFolderMessage()
{
    return QObject::tr("Items can’t be pasted into a remote folder, because the transfer queue copies into local "
                       "folders only.");
}

QString pathsText(const QList<QUrl> &urls, bool asURLs)
{
    // URLs keep a name's bytes percent-encoded; plain text can only show it.
    QStringList lines;
    for (const QUrl &url : urls) {
        // In path mode a URL that is not local still adds an empty line, so line n keeps standing
        // for item n.
        if (asURLs)
            lines << QString::fromUtf8(url.toEncoded());
        else
            lines << (url.isLocalFile() ? FileNameCodec::display(FileNameCodec::localPath(url)) : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

void writeText(QClipboard &clipboard, const QString &text)
{
    clipboard.setText(text);
}

} // namespace Pelk::FilePasteboard
