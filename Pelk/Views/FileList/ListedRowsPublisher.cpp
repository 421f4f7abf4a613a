#include "ListedRowsPublisher.h"

#include "FileListController.h"
#include "FileListModel.h"

#include "Models/AppState/TabState.h"

#include <QTimer>

namespace Pelk {

ListedRowsPublisher::ListedRowsPublisher(FileListController *list) : QObject(list), m_list(list)
{
    FileListModel *model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListedRowsPublisher::schedule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListedRowsPublisher::schedule);
    connect(model, &QAbstractItemModel::modelReset, this, &ListedRowsPublisher::schedule);
    // A changed entry keeps its row: its size may still have changed. A change of named roles
    // only (dragging, cut, stale) leaves every entry as it was, and costs no new sum.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
        if (roles.isEmpty())
            schedule();
    });
    connect(model, &FileListModel::settled, this, &ListedRowsPublisher::schedule);
    connect(list, &FileListController::loadStateChanged, this, &ListedRowsPublisher::schedule);
    connect(list, &FileListController::loadFinished, this, &ListedRowsPublisher::schedule);
    connect(list, &FileListController::folderChanged, this, &ListedRowsPublisher::schedule);
}

void ListedRowsPublisher::schedule()
{
    if (std::exchange(m_scheduled, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        publish();
    });
}

void ListedRowsPublisher::publish()
{
    TabState *tab = m_list->activeTab();
    const std::optional<QUrl> &loaded = m_list->loadedURL();
    // Rows of another folder (a listing under way after a navigation) say nothing of this one:
    // the tab keeps what it has, which names its own folder.
    if (!tab || !loaded || *loaded != tab->url())
        return;
    const FileListModel *model = m_list->model();
    TabState::ListedRows rows{*loaded, true, model->entryCount(), model->fileBytes()};
    // A folder that could not be listed, and of which no row was read.
    if (m_list->loadError() && !m_list->isPartialListing() && rows.items == 0)
        rows = TabState::ListedRows{*loaded, false, 0, 0};
    tab->setListedRows(rows);
}

} // namespace Pelk
