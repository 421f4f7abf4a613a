/*
 * Works out which URLs a drag takes along and runs the drag itself, blocking until it ends. The
 * caller passes the resolved list on to the drag.
 */
#include "FileDrag.h"

#include "Platform/FileNameCodec.h"
#include "Views/DragDrop/DragPreviews.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

#include <algorithm>

namespace Pelk::FileDrag {

QList<QUrl> resolvedURLs(const QUrl &grabbed, const QSet<QUrl> &selection)
{
    if (!selection.contains(grabbed) || selection.size() < 2)
        return {grabbed};
    QList<QUrl> others;
    for (const QUrl &url : selection) {
        if (url != grabbed)
            others.push_back(url);
    }
    // A QSet has no dependable order, so sorting makes the result repeatable: grabbing b out of
    // {c, b, a} gives b, a, c.
    std::sort(others.begin(), others.end(),
              [](const QUrl &a, const QUrl &b) { return FileNameCodec::localPath(a) < FileNameCodec::localPath(b); });
    others.prepend(grabbed);
    return others;
}

void exec(QWidget *source, const QList<QUrl> &urls, const FileEntry &grabbed)
{
    auto *drag = new QDrag(source);
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    drag->setMimeData(mime);
    drag->setPixmap(DragPreviews::files(source, grabbed, int(urls.size())));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

} // namespace Pelk::FileDrag
