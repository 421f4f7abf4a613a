#include "ListColumnsView.h"

#include "BrowserHeader.h"
#include "ColumnsView.h"
#include "FileEntryListModel.h"
#include "FileListController.h"
#include "FileListModel.h"
#include "FileRowContextMenu.h"
#include "FileRowDelegate.h"

#include "Views/DesignSystem/PelkSurface.h"
#include "Views/FileViews/FileIconResolver.h"

#include "Platform/Logging.h"
#include "Platform/PelkError.h"

#include <QCoro/QCoroFuture>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

namespace Pelk {

// --- The upper list ------------------------------------------------------------------------------

UpperRowsList::UpperRowsList(FileListController *controller, QWidget *parent) : FileListItemView(controller, parent)
{
    setRenameEnabled(false);
    setOpenAction(OpenAction::preview);
    auto *delegate = new FileRowDelegate(this);
    setItemDelegate(delegate);
    delegate->setIconResolver(new FileIconResolver(this, this));
    connect(delegate, &FileRowDelegate::metricsChanged, this, &QListView::doItemsLayout);
}

void UpperRowsList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        const FileEntry entry = controller()->model()->entryAt(index.row());
        if (entry.isDirectory) {
            event->accept();
            Q_EMIT folderDoubleClicked(entry.url);
            return;
        }
    }
    FileListItemView::mouseDoubleClickEvent(event); // a file shows its preview
}

// --- The view ------------------------------------------------------------------------------------

ListColumnsView::ListColumnsView(FileListController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_lister(defaultFolderLister())
    , m_split(new QSplitter(Qt::Vertical, this))
    , m_upper(new UpperRowsList(controller, m_split))
    , m_header(new BrowserHeader(BrowserHeader::Symbol::columns))
    , m_browser(new ColumnsView)
    , m_bottomModel(new FileEntryListModel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    m_split->setChildrenCollapsible(false);
    m_upper->setMinimumHeight(upperMinimumHeight);

    auto *lower = new QWidget(m_split);
    lower->setMinimumHeight(lowerMinimumHeight);
    auto *stack = new QVBoxLayout(lower);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_header);
    stack->addWidget(PelkSurface::makeDivider(Qt::Horizontal, lower));
    stack->addWidget(m_browser, 1);
    m_split->addWidget(m_upper);
    m_split->addWidget(lower);
    m_split->setSizes({upperIdealHeight, lowerIdealHeight});
    setFocusProxy(m_upper);

    connect(m_upper, &UpperRowsList::folderDoubleClicked, this, &ListColumnsView::loadBottom);
    connect(m_browser, &ColumnsView::listingFailed, controller, &FileListController::showActionFailure);
    connect(m_browser, &ColumnsView::selectionChosen, this, [this](const QUrl &url) { m_bottomSelection = {url}; });
    connect(m_browser, &ColumnsView::fileActivated, controller, &FileListController::openInPreview);
    connect(m_browser, &ColumnsView::folderOpened, this, [this](const FileEntry &folder) { loadBottom(folder.url); });
    connect(m_browser, &ColumnsView::contextMenuRequested, this, [this](const FileEntry &entry, const QPoint &at) {
        FileRowContextMenu::popup(entry, *m_controller, this, at);
    });
    connect(controller, &FileListController::selectionChanged, this, &ListColumnsView::followSelection);
    connect(controller, &FileListController::folderChanged, this,
            [this] { loadBottom(m_controller->folderURL()); });
    loadBottom(controller->folderURL());
}

QUrl ListColumnsView::bottomRoot() const
{
    return m_bottomRoot.isEmpty() ? m_controller->folderURL() : m_bottomRoot;
}

QList<FileEntry> ListColumnsView::bottomEntries() const
{
    return m_bottomModel->entries();
}

// Exactly one folder of the list selected: the lower browser goes there. A file, several
// items or nothing leave it where it is.
void ListColumnsView::followSelection()
{
    const QSet<QUrl> &selection = m_controller->selection();
    if (selection.size() != 1)
        return;
    const QUrl url = *selection.cbegin();
    const FileListModel *rows = m_controller->model();
    if (rows->rowOf(url) < 0)
        return;
    if (rows->entry(url)->isDirectory)
        loadBottom(url);
}

void ListColumnsView::loadBottom(const QUrl &folder)
{
    const quint64 request = ++m_request;
    m_bottomRoot = folder;
    m_header->setText(tr("Browsing: ") + BrowserHeader::folderTitle(folder));
    m_browser->setRoot(folder, m_bottomModel);
    listBottom(request, folder);
}

QCoro::Task<> ListColumnsView::listBottom(quint64 request, QUrl folder)
{
    QPointer<ListColumnsView> self(this);
    QList<FileEntry> entries;
    // Awaited as a named value: GCC 12 destroys a temporary inside co_await twice.
    QFuture<QList<FileEntry>> listing = m_lister(folder, showsHiddenFiles());
    try {
        entries = co_await listing;
    } catch (const PelkError &error) {
        // A folder that cannot be listed gives an empty lower browser, and the reason is told.
        if (self)
            self->m_controller->showActionFailure(error.message());
    } catch (const std::exception &error) {
        qCWarning(lcFileList, "%s not listed: %s", qUtf8Printable(folder.toString()), error.what());
    }
    if (!self || request != m_request)
        co_return; // a later request owns the lower browser now
    m_bottomModel->setEntries(entries);
    m_bottomSelection.clear();
    Q_EMIT bottomLoaded(folder);
}

} // namespace Pelk
