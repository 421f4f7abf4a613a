#include "ColumnsView.h"

#include "BrowserColumn.h"
#include "FileEntryListModel.h"
#include "FileListController.h"
#include "FileListInput.h"
#include "FileListItems.h"

#include "Views/DesignSystem/PelkSurface.h"
#include "Views/QuickLook/PreviewPanel.h"

#include "Platform/Logging.h"
#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace Pelk {

ColumnsView::ColumnsView(FileListInput *input, QWidget *parent)
    : QWidget(parent)
    , m_input(input)
    , m_lister(defaultFolderLister())
    , m_scroll(new QScrollArea(this))
    , m_strip(new QWidget)
    , m_row(new QHBoxLayout(m_strip))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAccessibleName(tr("Column view"));
    layout->addWidget(m_scroll);

    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_root = makeColumn(QUrl(), nullptr);
    m_row->addWidget(m_root);
    m_previewDivider = PelkSurface::makeDivider(Qt::Vertical, m_strip);
    m_row->addWidget(m_previewDivider);
    m_preview = new PreviewPanel(QUrl(), {}, m_strip);
    m_preview->setFixedWidth(previewWidth);
    m_row->addWidget(m_preview);
    m_row->addStretch(1);
    m_previewDivider->hide();
    m_preview->hide();
    m_scroll->setWidget(m_strip);
    setFocusProxy(m_root->list());
    // The first column draws the file list's selection too: after Select All every row of it
    // is drawn selected, as the commands will act on every one.
    FileListController *list = input->controller();
    m_root->setSelectedTest([list](const QUrl &url) { return list->selection().contains(url); });
    connect(list, &FileListController::selectionChanged, m_root->list()->viewport(), qOverload<>(&QWidget::update));
}

ColumnsView::~ColumnsView() = default;

BrowserColumn *ColumnsView::makeColumn(const QUrl &folder, QAbstractItemModel *rows)
{
    auto *column = new BrowserColumn(folder, rows, m_strip);
    connect(column, &BrowserColumn::entrySelected, this,
            [this, column](const FileEntry &entry) { onEntrySelected(column, entry); });
    connect(column, &BrowserColumn::stepRequested, this, [this, column](bool inward) {
        if (inward)
            stepInto(column);
        else
            stepOut(column);
    });
    FileListInput::Rules rules;
    rules.clicks = FileListInput::Clicks::view;
    rules.drags = FileListInput::Drags::row;
    rules.open = [this](const FileEntry &entry) {
        if (entry.isDirectory())
            Q_EMIT folderOpened(entry);
        else
            Q_EMIT fileActivated(entry);
    };
    m_input->attach(column->list(), rules);
    return column;
}

void ColumnsView::setRoot(const QUrl &folder, QAbstractItemModel *rows)
{
    if (folder == m_rootURL && m_root->list()->model() == rows)
        return;
    closeColumnsFrom(0);
    hidePreview();
    m_rootURL = folder;
    m_root->setFolder(folder, rows);
}

QUrl ColumnsView::columnURL(int depth) const
{
    if (depth == 0)
        return m_rootURL;
    return depth <= int(m_stack.size()) ? m_stack[size_t(depth - 1)].url : QUrl();
}

BrowserColumn *ColumnsView::column(int depth) const
{
    if (depth == 0)
        return m_root;
    return depth <= int(m_stack.size()) ? m_stack[size_t(depth - 1)].widget : nullptr;
}

QListView *ColumnsView::columnList(int depth) const
{
    BrowserColumn *found = column(depth);
    return found ? found->list() : nullptr;
}

QList<FileEntry> ColumnsView::columnEntries(int depth) const
{
    if (depth < 1 || depth > int(m_stack.size()))
        return {};
    return m_stack[size_t(depth - 1)].model->entries();
}

int ColumnsView::depthOf(const BrowserColumn *column) const
{
    if (column == m_root)
        return 0;
    for (size_t i = 0; i < m_stack.size(); ++i) {
        if (m_stack[i].widget == column)
            return int(i) + 1;
    }
    return -1;
}

// A row selected in the column at depth d: the caller's selection becomes that row, every
// column right of it closes, and the row opens the next column (a folder) or the preview (a
// file).
void ColumnsView::onEntrySelected(BrowserColumn *column, const FileEntry &entry)
{
    const int depth = depthOf(column);
    if (depth < 0)
        return;
    m_enterOnLoad = 0; // another row was chosen: Right's column, if still waiting, is not entered
    Q_EMIT selectionChosen(entry.url());
    closeColumnsFrom(size_t(depth));
    hidePreview();
    if (!entry.isDirectory()) {
        showPreview(entry.url());
        return;
    }
    Column opened;
    opened.id = m_nextID++;
    opened.url = entry.url();
    opened.model = new FileEntryListModel(this);
    opened.divider = PelkSurface::makeDivider(Qt::Vertical, m_strip);
    opened.widget = makeColumn(entry.url(), opened.model);
    const int at = 1 + 2 * int(m_stack.size());
    m_row->insertWidget(at, opened.divider);
    m_row->insertWidget(at + 1, opened.widget);
    m_stack.push_back(opened);
    listColumn(opened.id, opened.url);
}

// Right: into the folder of the column's current row. Its column opens when the row is not
// selected yet (the keyboard's ring may sit on it unselected); the keys go to that column and
// its first row is selected, at once or when its rows arrive.
void ColumnsView::stepInto(BrowserColumn *column)
{
    const int depth = depthOf(column);
    const std::optional<FileEntry> entry = column->currentEntry();
    if (depth < 0 || !entry || !entry->isDirectory())
        return;
    const size_t next = size_t(depth);
    if (next >= m_stack.size() || m_stack[next].url != entry->url())
        column->selectRow(entry->url());
    if (next < m_stack.size() && m_stack[next].url == entry->url())
        enterColumn(next);
}

void ColumnsView::enterColumn(size_t index)
{
    // Copied: selecting the first row opens a column of its own, which may move the stack.
    const quint64 id = m_stack[index].id;
    BrowserColumn *target = m_stack[index].widget;
    target->list()->setFocus(Qt::OtherFocusReason);
    // The keyboard's column is kept in sight (nothing else scrolls the browser).
    m_scroll->ensureWidgetVisible(target, 0, 0);
    m_enterOnLoad = target->selectRow() ? 0 : id;
}

// Left: back to the column before, where the folder of this column is the selection again;
// this column stays open, without a selection, and everything right of it closes.
void ColumnsView::stepOut(BrowserColumn *column)
{
    const int depth = depthOf(column);
    if (depth < 1)
        return;
    const QUrl folder = m_stack[size_t(depth - 1)].url;
    BrowserColumn *parent = this->column(depth - 1);
    m_enterOnLoad = 0;
    closeColumnsFrom(size_t(depth));
    hidePreview();
    column->setHighlightedURL(QUrl());
    parent->setHighlightedURL(folder);
    parent->list()->setFocus(Qt::OtherFocusReason);
    m_scroll->ensureWidgetVisible(parent, 0, 0);
    Q_EMIT selectionChosen(folder);
}

void ColumnsView::closeColumnsFrom(size_t index)
{
    while (m_stack.size() > index) {
        Column closing = m_stack.back();
        m_stack.pop_back();
        // A double-click in this very column may be what moved the root: let it return first.
        for (QObject *part : {static_cast<QObject *>(closing.widget), static_cast<QObject *>(closing.divider),
                              static_cast<QObject *>(closing.model)}) {
            if (auto *widget = qobject_cast<QWidget *>(part)) {
                m_row->removeWidget(widget);
                widget->hide();
            }
            part->deleteLater();
        }
    }
}

void ColumnsView::showPreview(const QUrl &url)
{
    m_previewURL = url;
    m_preview->setURL(url);
    m_previewDivider->show();
    m_preview->show();
}

void ColumnsView::hidePreview()
{
    m_previewURL = QUrl();
    m_previewDivider->hide();
    m_preview->hide();
}

QCoro::Task<> ColumnsView::listColumn(quint64 id, QUrl folder)
{
    QPointer<ColumnsView> self(this);
    QList<FileEntry> entries;
    // Awaited as a named value: GCC 12 destroys a temporary inside co_await twice.
    QFuture<QList<FileEntry>> listing = m_lister(folder, showsHiddenFiles());
    try {
        entries = co_await WorkPool::joining(listing);
        // In the name order of every list ("data-2" before "data-10"), not the listing's.
        QFuture<QList<FileEntry>> sorting = WorkPool::run(WorkPool::cpu(), [entries] { return FileListOrdering::sorted(entries); });
        entries = co_await WorkPool::joining(sorting);
    } catch (const PelkError &error) {
        // A folder that cannot be listed is an empty column, and the reason is told.
        if (self)
            Q_EMIT self->listingFailed(error.message());
    } catch (const std::exception &error) {
        qCWarning(lcFileList, "column of %s not listed: %s", qUtf8Printable(folder.toString()), error.what());
    }
    if (!self)
        co_return;
    for (size_t index = 0; index < m_stack.size(); ++index) {
        Column &column = m_stack[index];
        if (column.id != id)
            continue;
        column.model->setEntries(entries);
        // Right went into this column before its rows were in: its first row now, unless the
        // keys went to another of the browser's lists meanwhile.
        BrowserColumn *widget = column.widget;
        const QWidget *focused = QApplication::focusWidget();
        if (std::exchange(m_enterOnLoad, 0) == id && (!focused || focused == widget->list() || !isAncestorOf(focused)))
            widget->selectRow();
        Q_EMIT columnLoaded(folder);
        co_return;
    }
    // The column was closed meanwhile: its rows are not wanted any more.
}

} // namespace Pelk
