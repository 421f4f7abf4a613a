#include "FilePasteboard.h"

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
        if (url.isLocalFile() && QDir::isAbsolutePath(url.toLocalFile()))
            files << url;
    }
    return files;
}

QList<TransferJob> pasteJobs(const QList<QUrl> &urls, const QUrl &folder, bool cut)
{
    QList<TransferJob> jobs;
    const QString folderPath = QDir::cleanPath(folder.toLocalFile());
    for (const QUrl &url : urls) {
        const QString name = QDir::cleanPath(url.toLocalFile()).section(QLatin1Char('/'), -1);
        if (name.isEmpty())
            continue; // the root has no name to paste under
        const QString base = folderPath == QLatin1String("/") ? QString() : folderPath;
        const QUrl destination = QUrl::fromLocalFile(base + QLatin1Char('/') + name);
        jobs << TransferJob::make(cut ? TransferKind::move : TransferKind::copy, url, destination,
                                  ConflictPolicy::askEachTime);
    }
    return jobs;
}

QString pathsText(const QList<QUrl> &urls, bool asURLs)
{
    QStringList lines;
    for (const QUrl &url : urls)
        lines << (asURLs ? QString::fromUtf8(url.toEncoded()) : url.toLocalFile());
    return lines.join(QLatin1Char('\n'));
}

void writeText(QClipboard &clipboard, const QString &text)
{
    clipboard.setText(text);
}

} // namespace Pelk::FilePasteboard
