#include "FilePasteboard.h"

#include "Models/AppState/LocalURL.h"
#include "Platform/FileNameCodec.h"

#include <QClipboard>
#include <QDir>
#include <QMimeData>

namespace Pelk::FilePasteboard {

void writeFiles(QClipboard &clipboard, const QList<QUrl> &urls, bool cut)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    if (cut)
        data->setData(cutMarkerType, QByteArrayLiteral("1"));
    clipboard.setMimeData(data); // replaces (clears) whatever was there
}

bool canPaste(const QMimeData *data)
{
    return data && (data->hasFormat(cutMarkerType) || data->hasUrls());
}

bool isCut(const QMimeData *data)
{
    return data && data->hasFormat(cutMarkerType) && data->data(cutMarkerType) == "1";
}

QList<QUrl> pastedFiles(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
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
        const QString name = LocalURL::cleanPath(url).value_or(QString()).section(QLatin1Char('/'), -1);
        if (name.isEmpty())
            continue; // the root has no name to paste under
        const QString base = folderPath == QLatin1String("/") ? QString() : folderPath;
        const QUrl destination = FileNameCodec::fileUrl(base + QLatin1Char('/') + name);
        jobs << TransferJob::make(cut ? TransferKind::move : TransferKind::copy, url, destination,
                                  ConflictPolicy::askEachTime);
    }
    return jobs;
}

QString pathsText(const QList<QUrl> &urls, bool asURLs)
{
    // URLs keep a name's bytes percent-encoded; plain text can only show it.
    QStringList lines;
    for (const QUrl &url : urls) {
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
