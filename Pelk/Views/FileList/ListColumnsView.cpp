/*
 * Stacks the file list over a column browser whose root follows the list. A new folder in the
 * controller, a single selected folder, or a folder opened in either half leads to loadBottom,
 * which sets the title and root at once and starts listBottom to fetch the entries in the
 * background. Requests are numbered, and only the latest may fill m_bottomModel, so quick changes
 * of folder cannot leave older entries behind. Files opened in either half go to the controller's
 * preview.
 */
#include "ListColumnsView.h"

#include "BrowserHeader.h"
#include "ColumnsView.h"
#include "FileEntryListModel.h"
#include "FileListController.h"
#include "FileListInput.h"
#include "FileListModel.h"
#include "FileRowDelegate.h"

#include "Views/DesignSystem/PelkSurface.h"
#include "Views/FileViews/FileIconResolver.h"

#include "Platform/Logging.h"
#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

namespace Pelk {

ListColumnsView::ListColumnsView(FileListInput *input, QWidget *parent)
    : QWidget(parent)
    , m_controller(input->controller())
    , m_lister(defaultFolderLister())
    , m_split(new QSplitter(Qt::Vertical, this))
    , m_upper(new FileListItemView(m_controller, m_split))
    , m_header(new BrowserHeader(BrowserHeader::Symbol::columns))
    , m_browser(new ColumnsView(input))
    , m_bottomModel(new FileEntryListModel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    // Together with the minimum heights this keeps both halves visible however far the divider is
    // dragged.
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
    // Giving this widget the focus puts it in the upper list, so the keyboard works there first.
    setFocusProxy(m_upper);

    m_upper->setShowsRenameField(false);
    auto *delegate = new FileRowDelegate(m_upper);
    m_upper->setItemDelegate(delegate);
    delegate->setIconResolver(new FileIconResolver(m_upper, m_upper));
    connect(delegate, &FileRowDelegate::metricsChanged, m_upper, &QListView::doItemsLayout);
    // No click or double-click here moves the tab: a folder roots the lower browser.
    FileListInput::Rules rules;
    rules.open = [this](const FileEntry &entry) {
        if (entry.isDirectory())
            loadBottom(entry.url());
        else
            m_controller->openInPreview(entry);
    };
    input->attach(m_upper, rules);

    FileListController *controller = m_controller;
    connect(m_browser, &ColumnsView::listingFailed, controller, &FileListController::showActionFailure);
    connect(m_browser, &ColumnsView::selectionChosen, this, [this](const QUrl &url) { m_bottomSelection = {url}; });
    connect(m_browser, &ColumnsView::fileActivated, controller, &FileListController::openInPreview);
    connect(m_browser, &ColumnsView::folderOpened, this, [this](const FileEntry &folder) { loadBottom(folder.url()); });
    connect(controller, &FileListController::selectionChanged, this, &ListColumnsView::followSelection);
    connect(controller, &FileListController::folderChanged, this,
            [this] { loadBottom(m_controller->folderURL()); });
    // The signals connected above report later changes only, so the current folder is loaded here.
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
    // A selected URL need not be among the model's rows; this check has to come before the entry
    // is dereferenced below.
    if (rows->rowOf(url) < 0)
        return;
    if (rows->entry(url)->isDirectory())
        loadBottom(url);
}

void ListColumnsView::loadBottom(const QUrl &folder)
{
    // The new number makes any listing still under way outdated: if request 4 is pending when 5
    // starts, the result of 4 is dropped whenever it arrives.
    const quint64 request = ++m_request;
    m_bottomRoot = folder;
    m_header->setText(tr("Browsing: ") + BrowserHeader::folderTitle(folder));
    m_browser->setRoot(folder, m_bottomModel);
    listBottom(request, folder);
}

// The folder is taken by value because the coroutine goes on after its caller has returned, when a
// reference might no longer be valid.
QCoro::Task<> ListColumnsView::listBottom(quint64 request, QUrl folder)
{
    // The view can be destroyed while the listing is awaited, and the coroutine would still
    // resume; this pointer then turns null.
    QPointer<ListColumnsView> self(this);
    QList<FileEntry> entries;
    std::optional<QString> failure;
    // Awaited as a named value: GCC 12 destroys a temporary inside co_await twice.
    QFuture<QList<FileEntry>> listing = m_lister(folder, showsHiddenFiles());
    try {
        entries = co_await WorkPool::joining(listing);
    } catch (const PelkError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        // Failures other than a PelkError are only logged; the lower browser becomes empty without
        // a message to the user.
        qCWarning(lcFileList, "%s not listed: %s", qUtf8Printable(folder.toString()), error.what());
    }
    // self is tested first, since reading m_request needs a living view. No member may be used
    // between the await and this line.
    if (!self || request != m_request)
        co_return; // a later request owns the lower browser now
    // A folder that cannot be listed gives an empty lower browser, and the reason is told; the
    // failure of a request replaced meanwhile is about a folder no longer shown.
    if (failure)
        m_controller->showActionFailure(*failure);
    // After a failure entries is still empty, so this also clears what an earlier folder left in
    // the model.
    m_bottomModel->setEntries(entries);
    // The selection held a URL chosen before these entries arrived, so it is dropped along with
    // the old ones.
    m_bottomSelection.clear();
    // Emitted last, so that a receiver asking for bottomEntries gets the new folder's.
    Q_EMIT bottomLoaded(folder);
}

} // namespace Pelk
