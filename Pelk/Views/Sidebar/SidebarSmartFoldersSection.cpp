/*
 * Fills a collapsible sidebar section with one row per stored search and opens a folder when a row
 * is activated. A show from within the application or a change signal from the store starts a
 * load, which waits for the store's list, keeps it in m_folders and then builds the rows from it.
 * An activated row number is used as an index into that same list, so the list and the rows have
 * to change together.
 */
#include "SidebarSmartFoldersSection.h"

#include "SidebarList.h"

#include "Models/AppState/AppState.h"
#include "SidebarParts.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Search/SmartFolderStore.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QShowEvent>
#include <QStandardItemModel>

namespace Pelk {

SidebarSmartFoldersSection::SidebarSmartFoldersSection(AppState *app, SmartFolderStore &store, QWidget *parent)
    : CollapsibleSection(QStringLiteral("smartFolders"), QStringLiteral("Smart Folders"),
                         QStringLiteral("sidebar.section.smartFolders.expanded"), false, parent)
    , m_app(app)
    , m_store(store)
    , m_list(new SidebarList)
{
    m_list->setObjectName(QStringLiteral("smartFoldersList"));
    m_list->setAccessibleName(QStringLiteral("Smart Folders"));
    m_list->setEmptyText(QStringLiteral("No smart folders yet"));
    setContent(m_list);
    connect(m_list, &SidebarList::rowActivated, this, &SidebarSmartFoldersSection::openRow);
    // A search saved in any window shows here at once, not only after the section is shown anew.
    connect(m_store.notifier(), &SmartFolderStoreNotifier::foldersChanged, this, [this] { load(); });
}

QUrl SidebarSmartFoldersSection::targetURL(const SmartFolder &folder)
{
    const QUrl home = FileNameCodec::fileUrl(QDir::homePath());
    const SearchScope::Value &scope = folder.query.scope.value();
    if (const auto *current = std::get_if<SearchScope::CurrentFolder>(&scope))
        return current->url;
    // With several folders the first one counts: [A, B] opens A. The list is tested for being
    // empty because constFirst() needs at least one element.
    if (const auto *folders = std::get_if<SearchScope::Folders>(&scope))
        return folders->urls.isEmpty() ? home : folders->urls.constFirst();
    return home;
}

void SidebarSmartFoldersSection::showEvent(QShowEvent *event)
{
    CollapsibleSection::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; they do not read the store again.
    if (!event->spontaneous())
        load();
}

QCoro::Task<> SidebarSmartFoldersSection::load()
{
    // The section can be deleted while the coroutine waits, so after the co_await no member may be
    // touched until this pointer has been tested.
    QPointer<SidebarSmartFoldersSection> self(this);
    QFuture<QList<SmartFolder>> loading = m_store.all();
    QList<SmartFolder> folders = co_await WorkPool::joining(loading);
    if (!self)
        co_return;
    m_folders = folders;
    rebuild();
}

void SidebarSmartFoldersSection::rebuild()
{
    m_list->rebuild([this] {
        for (const SmartFolder &folder : std::as_const(m_folders)) {
            QStandardItem *item = m_list->append(folder.name, folder.id.toString());
            item->setData(folder.icon.value_or(QStringLiteral("folder.badge.gearshape")), SidebarRole::symbol);
            item->setData(int(SidebarTone::accent), SidebarRole::symbolTone);
            item->setData(QString(QStringLiteral("Smart folder: ") + folder.name), Qt::AccessibleTextRole);
            item->setData(QStringLiteral("Open this smart folder"), Qt::AccessibleDescriptionRole);
        }
    });
    setCount(int(m_folders.size()));
}

void SidebarSmartFoldersSection::openRow(int row)
{
    // With three folders, rows 0 to 2 open a target, while -1 or 3 does nothing.
    if (row >= 0 && row < m_folders.size())
        SidebarParts::openInActiveTab(m_app, targetURL(m_folders.at(row)));
}

} // namespace Pelk
