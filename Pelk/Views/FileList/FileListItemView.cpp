#include "FileListItemView.h"

#include "FileListController.h"
#include "FileListModel.h"
#include "FolderCountResolver.h"

#include <QApplication>

namespace Pelk {

FileListItemView::FileListItemView(FileListController *controller, QWidget *parent)
    : QListView(parent)
    , m_controller(controller)
{
    setModel(controller->model());
    setUniformItemSizes(true);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setAccessibleName(tr("Files"));

    m_countTimer.setSingleShot(true);
    m_countTimer.setInterval(0);
    connect(&m_countTimer, &QTimer::timeout, this, &FileListItemView::countVisibleFolders);
    connect(controller, &FileListController::renamingChanged, this, &FileListItemView::followRenaming);
}

// --- Rename field and folder counts -----------------------------------------------------------

void FileListItemView::followRenaming()
{
    if (m_editing.isValid()) {
        QWidget *focused = QApplication::focusWidget();
        const bool hadFocus = focused && (focused == this || isAncestorOf(focused));
        closePersistentEditor(m_editing);
        m_editing = QPersistentModelIndex();
        // The list has its keys back, unless the user went on to something else.
        if (hadFocus || !QApplication::focusWidget())
            setFocus(Qt::OtherFocusReason);
    }
    const QUrl url = m_controller->renamingURL();
    if (url.isEmpty() || !m_showsRenameField)
        return;
    const QModelIndex index = m_controller->model()->indexOf(url);
    if (!index.isValid()) {
        m_controller->cancelRename();
        return;
    }
    scrollTo(index);
    m_editing = index;
    openPersistentEditor(index);
}

void FileListItemView::paintEvent(QPaintEvent *event)
{
    // A list view drops its layout when rows come or go and lays them out again later; painted
    // before that, it would show an empty list for a frame (and for as long as the process
    // then waits). The layout is made now instead.
    executeDelayedItemsLayout();
    QListView::paintEvent(event);
    if (!m_countTimer.isActive())
        m_countTimer.start();
}

void FileListItemView::countVisibleFolders()
{
    if (!m_controller)
        return;
    const int count = model()->rowCount();
    if (count == 0 || !isVisible()) {
        m_controller->folderCounts().setShownRows(this, {});
        return;
    }
    const QModelIndex first = indexAt(QPoint(1, 1));
    const QModelIndex last = indexAt(viewport()->rect().bottomRight() - QPoint(1, 1));
    const int from = first.isValid() ? first.row() : 0;
    const int to = last.isValid() ? last.row() : std::min(count - 1, from + 200);
    QList<FileEntry> shown;
    for (int row = from; row <= to && row < count; ++row)
        shown.push_back(m_controller->model()->entryAt(row));
    m_controller->folderCounts().setShownRows(this, shown);
}

void FileListItemView::hideEvent(QHideEvent *event)
{
    // Hidden, it shows no rows: the folders it showed are no longer followed for it.
    if (m_controller)
        m_controller->folderCounts().setShownRows(this, {});
    QListView::hideEvent(event);
}

} // namespace Pelk
