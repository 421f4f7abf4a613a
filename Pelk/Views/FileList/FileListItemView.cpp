#include "FileListItemView.h"

#include "FileDrag.h"
#include "FileListController.h"
#include "FileListModel.h"
#include "FileRowContextMenu.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

namespace Pelk {

FileListItemView::FileListItemView(FileListController *controller, QWidget *parent)
    : QListView(parent)
    , m_controller(controller)
{
    setModel(controller->model());
    setUniformItemSizes(true);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setAccessibleName(tr("Files"));

    m_countTimer.setSingleShot(true);
    m_countTimer.setInterval(0);
    connect(&m_countTimer, &QTimer::timeout, this, &FileListItemView::countVisibleFolders);

    // The selection model's own handlers run first (it connected in setModel), so these
    // restore the list's selection after a reset or a move of the rows.
    FileListModel *model = controller->model();
    connect(model, &QAbstractItemModel::modelReset, this, &FileListItemView::showSelection);
    connect(model, &QAbstractItemModel::rowsInserted, this, &FileListItemView::showSelection);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FileListItemView::showSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListItemView::takeSelectionFromView);
    connect(controller, &FileListController::selectionChanged, this, &FileListItemView::showSelection);
    connect(controller, &FileListController::renamingChanged, this, &FileListItemView::followRenaming);
    showSelection();
}

const FileEntry &FileListItemView::entryAt(const QModelIndex &index) const
{
    return m_controller->model()->entryAt(index.row());
}

// --- Selection, both ways ------------------------------------------------------------------

void FileListItemView::showSelection()
{
    const FileListModel *model = m_controller->model();
    std::vector<int> rows;
    rows.reserve(size_t(m_controller->selection().size()));
    for (const QUrl &url : m_controller->selection()) {
        const int row = model->rowOf(url);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model->index(rows[i]), model->index(rows[j]));
        i = j + 1;
    }
    m_syncing = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    viewport()->update();
}

// A change made by the view itself (the keyboard, select all).
void FileListItemView::takeSelectionFromView()
{
    if (m_syncing)
        return;
    const FileListModel *model = m_controller->model();
    QSet<QUrl> urls;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            urls.insert(model->urlAt(row));
    }
    m_controller->setSelection(urls);
    const QModelIndex current = currentIndex();
    if (current.isValid() && urls.contains(model->urlAt(current.row()))
        && !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        m_controller->setAnchor(model->urlAt(current.row()));
}

QItemSelectionModel::SelectionFlags FileListItemView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // Clicks go through the list's own rules (mousePressEvent); the keyboard keeps the view's.
    if (event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return QItemSelectionModel::NoUpdate;
        default:
            break;
        }
    }
    return QListView::selectionCommand(index, event);
}

// --- Mouse ------------------------------------------------------------------------------

void FileListItemView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressIndex = index;
    m_clickOnRelease = false;
    m_dragged = false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        if (!index.isValid()) {
            if (event->button() == Qt::LeftButton && modifiers == Qt::NoModifier)
                m_controller->setSelection({});
        } else if (event->button() == Qt::LeftButton) {
            const QUrl url = entryAt(index).url;
            // A press on a selected row may start a drag of the whole selection: it
            // becomes a plain click only when released without one.
            if (modifiers == Qt::NoModifier && m_controller->selection().contains(url))
                m_clickOnRelease = true;
            else
                m_controller->click(url, modifiers);
        }
    }
    QListView::mousePressEvent(event);
}

void FileListItemView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (std::exchange(m_clickOnRelease, false) && !m_dragged && index.isValid() && index == m_pressIndex)
        m_controller->click(entryAt(index).url, Qt::NoModifier);
    QListView::mouseReleaseEvent(event);
}

void FileListItemView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    const FileEntry entry = entryAt(index);
    if (m_openAction == OpenAction::preview)
        m_controller->openInPreview(entry);
    else
        m_controller->activate(entry);
}

void FileListItemView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void FileListItemView::leaveEvent(QEvent *event)
{
    setHovered(QModelIndex());
    QListView::leaveEvent(event);
}

void FileListItemView::setHovered(const QModelIndex &index)
{
    const QUrl url = index.isValid() ? entryAt(index).url : QUrl();
    if (url == m_hovered)
        return;
    m_hovered = url;
    m_controller->setHoveredURL(url);
    if (index.isValid() && entryAt(index).isDirectory)
        m_controller->schedulePrefetch(url);
}

// --- Keys, menu, drag ---------------------------------------------------------------------

void FileListItemView::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_renames
        && m_controller->handleReturn()) {
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Space && m_controller->handleSpace()) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void FileListItemView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    FileRowContextMenu::popup(entryAt(index), *m_controller, this, event->globalPos());
}

void FileListItemView::startDrag(Qt::DropActions)
{
    m_clickOnRelease = false;
    m_dragged = true;
    if (!m_pressIndex.isValid())
        return;
    const QUrl grabbed = entryAt(m_pressIndex).url;
    QList<QUrl> urls;
    for (const QUrl &url : FileDrag::resolvedURLs(grabbed, m_controller->selection())) {
        if (url.isLocalFile())
            urls.push_back(url);
    }
    if (urls.isEmpty())
        return; // remote items are not handed to other applications as files
    m_controller->beginDrag(grabbed);
    QPointer<FileListItemView> self(this);
    FileDrag::exec(this, urls, entryAt(m_pressIndex));
    // The rows are marked for as long as the drag lasts, however it ended.
    if (self)
        m_controller->endDrag();
}

// --- Rename field and folder counts -----------------------------------------------------------

void FileListItemView::followRenaming()
{
    if (m_editing.isValid()) {
        closePersistentEditor(m_editing);
        m_editing = QPersistentModelIndex();
        setFocus(Qt::OtherFocusReason);
    }
    const QUrl url = m_controller->renamingURL();
    if (url.isEmpty())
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
    QListView::paintEvent(event);
    if (!m_countTimer.isActive())
        m_countTimer.start();
}

void FileListItemView::countVisibleFolders()
{
    const int count = model()->rowCount();
    if (count == 0)
        return;
    const QModelIndex first = indexAt(QPoint(1, 1));
    const QModelIndex last = indexAt(viewport()->rect().bottomRight() - QPoint(1, 1));
    const int from = first.isValid() ? first.row() : 0;
    const int to = last.isValid() ? last.row() : std::min(count - 1, from + 200);
    for (int row = from; row <= to && row < count; ++row)
        m_controller->requestFolderCount(m_controller->model()->entryAt(row));
}

} // namespace Pelk
