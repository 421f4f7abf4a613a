/*
 * Shows the favourites of FavoritesStore and turns clicks, menu entries and drops into calls on
 * that store. Data runs in a circle: the store changes, favoritesChanged runs rebuild, and the
 * rows are made again in the store's order, so a row number is also an index into favorites().
 * Work that waits, such as a menu, a drag or a queued call, carries an id instead, because the
 * rows may be replaced meanwhile. m_renaming holds the id of the row being edited and is null
 * otherwise.
 */
#include "SidebarFavoritesSection.h"

#include "SidebarList.h"

#include "Models/AppState/AppState.h"
#include "SidebarParts.h"

#include "Models/Sidebar/FavoritesStore.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/DragDrop/DropHandler.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QToolButton>

namespace Pelk {

namespace {

// Blocks until the dialog closes. Cancelling gives an empty list, so the caller's loop adds
// nothing.
QList<QUrl> chooseWithDialog()
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Choose folders to add to Favorites"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // Several folders at once: the list below the path field takes extended selections.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // These views are child widgets of Qt's own dialog, so the option above has to be set before
    // they are looked for.
    for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}

} // namespace

// The list and the add button are made without the section as parent; setContent and addTrailing
// take them over. The dialog and the folder test are called through the members chooseFolders and
// isFolder.
SidebarFavoritesSection::SidebarFavoritesSection(AppState *app, FavoritesStore &store, QWidget *parent)
    : CollapsibleSection(QStringLiteral("favorites"), QStringLiteral("Favorites"),
                         QStringLiteral("sidebar.section.favorites.expanded"), true, parent)
    , chooseFolders(chooseWithDialog)
    , isFolder(FileOps::isFolder)
    , m_app(app)
    , m_store(store)
    , m_list(new SidebarList)
    , m_add(SidebarParts::headerButton(QStringLiteral("plus"), QStringLiteral("Add a folder to Favorites"),
                                       QStringLiteral("Add favorite"), QStringLiteral("Choose folders to add to the Favorites list")))
{
    m_list->setObjectName(QStringLiteral("favoritesList"));
    m_list->setAccessibleName(QStringLiteral("Favorites"));
    m_list->setEmptyText(QStringLiteral("No favorites yet — drag folders here"));
    m_list->setDragEnabled(true);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    addTrailing(m_add);
    setContent(m_list);
    setAcceptDrops(true);
    connect(m_add, &QToolButton::clicked, this, [this] {
        for (const QUrl &url : chooseFolders())
            m_store.add(url);
    });
    connect(m_list, &SidebarList::rowActivated, this, &SidebarFavoritesSection::openRow);
    connect(m_list, &SidebarList::rowMenuRequested, this, &SidebarFavoritesSection::showMenu);
    connect(&m_store, &FavoritesStore::favoritesChanged, this, &SidebarFavoritesSection::rebuild);
    // A change that did not reach the disk is said where the window says what failed.
    connect(&m_store, &FavoritesStore::saveFailed, this, [this](const QString &message) {
        if (m_app)
            Q_EMIT m_app->actionFailed(message);
    });
    connect(m_list->rows(), &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        // itemChanged comes for changes of a row's flags and roles as well as its text, so a
        // change counts as a finished rename only when the row's id is the one in m_renaming.
        const QUuid id = QUuid::fromString(item->data(SidebarRole::key).toString());
        if (m_renaming.isNull() || id != m_renaming)
            return;
        // Cleared before the editor closes, so the closeEditor handler below finds no rename under
        // way and does not queue a second rebuild. The name is copied into the queued call, as the
        // item may be gone when it runs.
        m_renaming = QUuid();
        // After the editor is done with the row: the rename rebuilds the rows.
        QMetaObject::invokeMethod(
            this,
            [this, id, name = item->text()] {
                m_store.rename(id, name); // a blank name changes nothing
                // Needed even if the store changed nothing: it puts the stored name back over a
                // blank one and drops the row's editable flag.
                rebuild();
            },
            Qt::QueuedConnection);
    });
    // Escape: the row as it was.
    connect(m_list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // Still set when no changed text was committed, so leaving the name as it was ends here
        // too. The rebuild is queued because the view is still closing its editor.
        if (!m_renaming.isNull()) {
            m_renaming = QUuid();
            QMetaObject::invokeMethod(this, &SidebarFavoritesSection::rebuild, Qt::QueuedConnection);
        }
    });

    m_list->isReorder = [](const QMimeData *data) { return data->hasFormat(reorderType); };
    m_list->canDrop = [](const QMimeData *data, int) { return data->hasFormat(reorderType) || data->hasUrls(); };
    m_list->drop = [this](const QMimeData *data, int row, QPoint at, Qt::KeyboardModifiers keys) {
        return dropData(data, row, at, keys);
    };
    m_list->dragData = [this](int row) -> QMimeData * {
        // No drag starts from a row while a name is being edited.
        if (!m_renaming.isNull())
            return nullptr;
        auto *data = new QMimeData;
        // The id travels, not the row number, so dropData still finds the favourite if the list
        // changes during the drag.
        data->setData(reorderType, idAt(row).toString(QUuid::WithoutBraces).toUtf8());
        return data;
    };
    rebuild();
}

// A row outside the list has an invalid index, which gives the null id.
QUuid SidebarFavoritesSection::idAt(int row) const
{
    return QUuid::fromString(m_list->rows()->index(row, 0).data(SidebarRole::key).toString());
}

void SidebarFavoritesSection::rebuild()
{
    m_list->rebuild([this] {
        for (const Favorite &favorite : m_store.favorites()) {
            // The id without braces is the row's key. idAt parses it and showMenu looks rows up by
            // it, so both places must keep the same form.
            QStandardItem *item = m_list->append(favorite.name, favorite.id.toString(QUuid::WithoutBraces));
            item->setData(favorite.symbol, SidebarRole::symbol);
            item->setData(int(SidebarTone::accent), SidebarRole::symbolTone);
            item->setData(QString(QStringLiteral("Favorite: ") + favorite.name), Qt::AccessibleTextRole);
            // A favourite that is not a local file is described by its full address.
            const QString path = favorite.url.isLocalFile() ? FileNameCodec::localPath(favorite.url) : favorite.url.toString();
            item->setData(QString(QStringLiteral("Navigate to ") + path), Qt::AccessibleDescriptionRole);
            item->setData(true, SidebarRole::grip);
            item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
        }
    });
    setCount(int(m_store.favorites().size()));
}

void SidebarFavoritesSection::openRow(int row)
{
    if (row < 0 || row >= m_store.favorites().size())
        return;
    SidebarParts::openInActiveTab(m_app, m_store.favorites().at(row).url);
}

void SidebarFavoritesSection::startRename(int row)
{
    // showMenu looks the row up when its queued call runs; if the favourite has gone by then,
    // nothing is edited.
    if (row < 0 || row >= m_list->rowCount())
        return;
    QStandardItem *item = m_list->rows()->item(row);
    // setFlags itself sends itemChanged, so m_renaming is set after it. The other way round, the
    // handler would take the flag change for a finished edit and end the rename at once.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_renaming = idAt(row);
    const QModelIndex index = item->index();
    m_list->setCurrentIndex(index);
    m_list->edit(index);
}

void SidebarFavoritesSection::showMenu(int row, QPoint at)
{
    // Taken before the menu opens: exec runs an event loop in which the rows can be rebuilt, and
    // the row number could then mean another favourite.
    const QUuid id = idAt(row);
    QMenu menu(this);
    // Once the menu has gone: the focus it gives back on closing would end the rename at once.
    SidebarParts::addEntry(&menu, QStringLiteral("Rename"), [this, id] {
        QMetaObject::invokeMethod(
            this, [this, id] { startRename(m_list->rowOf(id.toString(QUuid::WithoutBraces))); }, Qt::QueuedConnection);
    });
    SidebarParts::addEntry(&menu, QStringLiteral("Remove"), [this, id] { m_store.remove(id); });
    menu.exec(at);
}

// Beside the rows only file URLs are taken (a row's reorder lands in the list's gaps).
void SidebarFavoritesSection::dragEnterEvent(QDragEnterEvent *event)
{
    // hasUrls is also true for addresses that are not local files; those are sorted out in
    // dropData at the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarFavoritesSection::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarFavoritesSection::dropEvent(QDropEvent *event)
{
    // Row -1 stands for a drop beside the rows, so dropData passes over its branch for a drop on a
    // favourite.
    if (dropData(event->mimeData(), -1, event->position().toPoint(), event->modifiers())) {
        // The folder stays where it is: the source is never told "moved".
        event->setDropAction(Qt::CopyAction);
        // accept keeps the copy action just set; acceptProposedAction would put the source's
        // proposal back.
        event->accept();
    } else {
        event->ignore();
    }
}

// Tells three drops apart, in this order: a favourite being moved, items dropped on a favourite,
// and items dropped beside the rows. The result says whether the drop was taken.
bool SidebarFavoritesSection::dropData(const QMimeData *data, int row, QPoint position, Qt::KeyboardModifiers keys)
{
    if (data->hasFormat(reorderType)) {
        const QUuid id = QUuid::fromString(QString::fromUtf8(data->data(reorderType)));
        const auto &favorites = m_store.favorites();
        const auto found = std::find_if(favorites.begin(), favorites.end(), [&](const Favorite &f) { return f.id == id; });
        // The favourite was removed while it was being dragged.
        if (found == favorites.end())
            return false;
        // The target is the gap nearest the pointer as the list works it out from the position;
        // row plays no part in a move.
        m_store.move({int(found - favorites.begin())}, m_list->insertionRowAt(position));
        return true;
    }
    const QList<QUrl> urls = SidebarParts::droppedFileURLs(data);
    if (row >= 0 && row < m_store.favorites().size()) {
        // Every dropped address is screened, so that what is not a local file says why too.
        const QUrl folder = m_store.favorites().at(row).url;
        const DropHandler::Screening screening = DropHandler::screen(data->urls(), folder);
        if (screening.refusal != DropHandler::Screening::Refusal::none && m_app)
            Q_EMIT m_app->actionFailed(screening.message()); // a refused drop says why
        // A refusal may cover just some of the items: the message goes out, and those that passed
        // are still handled.
        if (screening.taken.isEmpty())
            return false;
        const DropHandler::Keys held = DropHandler::Keys::of(keys);
        DropHandler::handle(screening.taken, folder, held.option, held.command);
        return true;
    }
    // Beside the rows: the folders among the items become favourites, in the order dropped.
    if (urls.isEmpty())
        return false;
    // The folder check goes on after this returns, so true means the items were accepted for
    // checking, not that a favourite was added.
    addDroppedFolders(this, urls);
    return true;
}

// The arguments are taken by value because they must last across the wait, and the section comes
// as a QPointer because it may be destroyed meanwhile.
QCoro::Task<> SidebarFavoritesSection::addDroppedFolders(QPointer<SidebarFavoritesSection> self, QList<QUrl> urls)
{
    // Asking the disk can be slow, so it runs on the I/O pool and not in the window's thread. The
    // addresses and isFolder are copied into the job, which therefore does not touch the section.
    QFuture<QList<QUrl>> checking = WorkPool::run(WorkPool::io(), [urls, isFolder = self->isFolder] {
        QList<QUrl> folders;
        for (const QUrl &url : urls) {
            if (isFolder(FileNameCodec::localPath(url)))
                folders.append(url);
        }
        return folders;
    });
    const QList<QUrl> folders = co_await WorkPool::joining(checking);
    // The pointer is null if the section went away during the wait; the checked folders are then
    // dropped.
    if (!self)
        co_return;
    for (const QUrl &url : folders)
        self->m_store.add(url);
}

} // namespace Pelk
