/*
 * Moves files between the clipboard and the disk. The main thread reads the clipboard and works
 * out plain source and destination paths; a job on the I/O pool then does the disk work, and the
 * coroutine resumes when it has ended. markCut and paste share one convention, the marker type
 * that isCutMarked tests, which decides between moving and copying.
 */
#include "PasteboardActions.h"

#include "Filesystem/HiddenNames.h"
#include "Models/AppState/LocalURL.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include <unistd.h>

#include <cerrno>
#include <exception>

namespace Pelk::PasteboardActions {

namespace {

// One planned transfer. Both paths are fixed before the job starts, so the worker never needs the
// clipboard.
struct PasteItem
{
    QString source;
    QString destination;
};

// The real path, links resolved, of something that exists; else the clean path.
QString resolved(const QString &path)
{
    return LocalURL::resolvedPath(path).value_or(QDir::cleanPath(path));
}

// Runs on the I/O pool: each item on its own, a failure skips only that item.
void pasteAll(const QList<PasteItem> &items, const QString &folder, bool move)
{
    // Both sides are compared with links resolved: if /tmp/link leads to /home/u/Photos/2024,
    // pasting /home/u/Photos into /tmp/link looks harmless by its text but would copy the folder
    // into itself.
    const QString realFolder = resolved(folder);
    for (const PasteItem &item : items) {
        // A folder pasted into itself or below itself would never end copying.
        if (LocalURL::isSameOrInside(realFolder, resolved(item.source)))
            continue;
        try {
            if (move) {
                FileOps::moveNoReplace(item.source, item.destination);
                HiddenNames::followMove(item.source, item.destination);
            } else {
                FileOps::copyNoReplace(item.source, item.destination);
            }
        } catch (const std::exception &error) {
            qCDebug(lcActions) << "paste skipped" << item.source << error.what();
        }
    }
}

} // namespace

QString cutMarkerType()
{
    return QStringLiteral("ai.pelk.cut-marker");
}

void markCut(const QList<QUrl> &items)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The URLs and the marker must sit in one QMimeData, since each setMimeData replaces the whole
    // content. The clipboard takes ownership of the object, so it is not deleted here.
    auto *data = new QMimeData;
    data->setUrls(items);
    data->setData(cutMarkerType(), QByteArrayLiteral("1"));
    clipboard->setMimeData(data);
}

bool isCutMarked(const QMimeData *data)
{
    // Null data and a missing marker both give false, as data() returns an empty array for a type
    // that is not there.
    return data && data->data(cutMarkerType()) == QByteArrayLiteral("1");
}

QCoro::Task<> paste(QUrl folder)
{
    const std::optional<QString> folderPath = LocalURL::cleanPath(folder);
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData();
    if (!folderPath || !data || !data->hasUrls())
        co_return;
    // The clipboard owns the mime data and may replace it while the coroutine is suspended, so the
    // mode and the items are all read before the first co_await.
    const bool move = isCutMarked(data);
    QList<PasteItem> items;
    for (const QUrl &url : data->urls()) {
        const std::optional<QString> source = LocalURL::cleanPath(url);
        if (!source || *source == QStringLiteral("/"))
            continue;
        // /tmp/a.txt pasted into /home/u becomes /home/u/a.txt. The root is left out above because
        // it has no name: its destination would be the folder itself.
        items.push_back({*source, QDir(*folderPath).filePath(QFileInfo(*source).fileName())});
    }
    const QString target = *folderPath;
    QFuture<void> work = WorkPool::run(WorkPool::io(), [items, target, move] { pasteAll(items, target, move); });
    co_await WorkPool::joining(work);
    // Cleared only after the job has ended, and also when some items were skipped.
    if (move)
        QGuiApplication::clipboard()->clear();
}

QString aliasName(const QString &itemName)
{
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = itemName.lastIndexOf(QLatin1Char('.'));
    // "archive.tar.gz" splits at its last dot and gives "archive.tar alias.gz"; ".profile" (dot at
    // 0) and "notes." (dot at the end) get the suffix after the whole name.
    if (dot <= 0 || dot == itemName.size() - 1)
        return itemName + QStringLiteral(" alias");
    return itemName.left(dot) + QStringLiteral(" alias") + itemName.mid(dot);
}

QCoro::Task<> makeAlias(QUrl item)
{
    const std::optional<QString> path = LocalURL::cleanPath(item);
    if (!path || *path == QStringLiteral("/"))
        co_return;
    // A second alias of the same item gets the same name, so symlink() fails with EEXIST and the
    // first link stays.
    const QFileInfo info(*path);
    const QString target = *path;
    const QString link = QDir(info.absolutePath()).filePath(aliasName(info.fileName()));
    // No alias files on this desktop: the alias is a symbolic link; symlink() never replaces.
    QFuture<void> work = WorkPool::run(WorkPool::io(), [target, link] {
        if (::symlink(FileNameCodec::encode(target).constData(), FileNameCodec::encode(link).constData()) != 0)
            qCDebug(lcActions) << "make alias failed" << link << errno;
    });
    co_await WorkPool::joining(work);
}

} // namespace Pelk::PasteboardActions
