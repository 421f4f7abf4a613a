/*
 * Shows one folder's rows and keeps two things in step: the row drawn as marked and the list's own
 * selection. A selection made in the list goes through onSelectionChanged(), which moves the mark
 * and emits entrySelected; a mark set from outside goes through setHighlightedURL() and
 * restoreCurrent(), which move the selection with m_quiet set so that nothing is emitted. The mark
 * is kept as a URL rather than an index, so it can be found again when the model is reset or
 * reordered. setFolder() starts over without a mark.
 */
#include "BrowserColumn.h"

#include "BrowserHeader.h"
#include "ColumnRowDelegate.h"
#include "FileEntryListModel.h"
#include "FileListModel.h"
#include "FileListRoles.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/FileViews/FileIconResolver.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace Pelk {

namespace {

std::optional<FileEntry> entryOf(const QModelIndex &index)
{
    const QVariant value = index.data(FileListRole::Entry);
    if (!index.isValid() || !value.canConvert<FileEntry>())
        return std::nullopt;
    return value.value<FileEntry>();
}

} // namespace

// --- The list ----------------------------------------------------------------------------------

BrowserColumnList::BrowserColumnList(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The viewport stays unfilled so that the translucent base colour painted by BrowserColumn
    // shows behind the rows.
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void BrowserColumnList::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool sideways = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    const bool upDown = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    // As in the file list: with nothing selected the first Up or Down selects the row the focus
    // ring is on, rather than the one past it.
    const QModelIndex current = currentIndex();
    // drawnSelected counts as well: a current row drawn selected through the file list's selection
    // is not selected again, and the key moves on from it.
    const bool nothingSelected = !selectionModel()->hasSelection() && !(drawnSelected && drawnSelected(current));
    if (upDown && modifiers == Qt::NoModifier && current.isValid() && nothingSelected) {
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    if (!sideways || modifiers != Qt::NoModifier) {
        QListView::keyPressEvent(event);
        return;
    }
    const bool right = event->key() == Qt::Key_Right;
    // Inward is Right in a left-to-right layout (true != false) and Left in a right-to-left one
    // (false != true).
    Q_EMIT stepRequested(right != (layoutDirection() == Qt::RightToLeft));
    event->accept();
}

// --- The column ----------------------------------------------------------------------------------

BrowserColumn::BrowserColumn(const QUrl &folder, QAbstractItemModel *model, QWidget *parent)
    : QWidget(parent)
    , m_header(new BrowserHeader(BrowserHeader::Symbol::folder, this))
    , m_list(new BrowserColumnList(this))
    , m_delegate(new ColumnRowDelegate(this))
{
    setFixedWidth(columnWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_header);
    stack->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));
    stack->addWidget(m_list, 1);
    m_list->setItemDelegate(m_delegate);
    connect(m_list, &BrowserColumnList::stepRequested, this, &BrowserColumn::stepRequested);
    auto *resolver = new FileIconResolver(m_list, m_delegate);
    resolver->setThumbnailSide(ColumnRowDelegate::iconSide);
    m_delegate->setIconResolver(resolver);
    setFolder(folder, model);
}

void BrowserColumn::setFolder(const QUrl &folder, QAbstractItemModel *model)
{
    m_folder = folder;
    m_header->setText(BrowserHeader::folderTitle(folder));
    setAccessibleName(BrowserHeader::folderTitle(folder));
    m_highlighted = QUrl();
    m_delegate->setHighlightedURL(QUrl());
    if (m_list->model() != model) {
        // The column does not own the model, so the old one may live on; still connected, its
        // resets would go on calling restoreCurrent().
        for (const auto &connection : std::as_const(m_modelConnections))
            disconnect(connection);
        m_list->setModel(model); // the icon resolver follows the list to its new model
        m_modelConnections.clear();
        if (!model)
            return;
        // Made after setModel(), which gives the list a new selection model; a connection made
        // earlier would listen to the old one.
        m_modelConnections = {
            connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BrowserColumn::onSelectionChanged),
            connect(model, &QAbstractItemModel::modelReset, this, &BrowserColumn::restoreCurrent),
            connect(model, &QAbstractItemModel::layoutChanged, this, &BrowserColumn::restoreCurrent),
        };
    } else if (model) {
        m_quiet = true;
        m_list->selectionModel()->clear();
        m_quiet = false;
    }
    m_list->viewport()->update();
}

void BrowserColumn::setHighlightedURL(const QUrl &url)
{
    m_highlighted = url;
    m_delegate->setHighlightedURL(url);
    restoreCurrent();
    m_list->viewport()->update();
}

void BrowserColumn::setSelectedTest(std::function<bool(const QUrl &)> test)
{
    // The lambda takes its copy before the move below hands the test to the delegate. Both need
    // the same test, since one steers the keys and the other the drawing.
    m_list->drawnSelected = [test](const QModelIndex &index) {
        const std::optional<FileEntry> entry = entryOf(index);
        return test && entry && test(entry->url());
    };
    m_delegate->setSelectedTest(std::move(test));
    m_list->viewport()->update();
}

void BrowserColumn::onSelectionChanged()
{
    if (m_quiet)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return; // a cleared selection changes nothing
    const auto entry = entryOf(selected.constFirst());
    if (!entry)
        return;
    m_highlighted = entry->url();
    m_delegate->setHighlightedURL(entry->url());
    m_list->viewport()->update();
    Q_EMIT entrySelected(*entry);
}

// After the rows were replaced or reordered the keyboard goes on from the marked row.
void BrowserColumn::restoreCurrent()
{
    QAbstractItemModel *model = m_list->model();
    if (!model)
        return;
    // A marked row missing from the new rows clears the selection but leaves m_highlighted as it
    // is, so a later reset that brings the row back selects it again.
    const int row = m_highlighted.isEmpty() ? -1 : rowOf(m_highlighted);
    // Without m_quiet the reselected row would be emitted as the user's choice, and ColumnsView
    // would close the columns to its right.
    m_quiet = true;
    if (row >= 0)
        m_list->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clear();
    m_quiet = false;
}

bool BrowserColumn::selectRow(const QUrl &url)
{
    QAbstractItemModel *model = m_list->model();
    // An empty list fails the range check below even for the first row (0 >= 0), which is how
    // ColumnsView learns to wait for the rows. A row already selected is not reported again, as
    // the selection does not change.
    const int row = url.isEmpty() ? 0 : rowOf(url);
    if (!model || row < 0 || row >= model->rowCount())
        return false;
    const QModelIndex index = model->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
    return true;
}

std::optional<FileEntry> BrowserColumn::currentEntry() const
{
    return entryOf(m_list->currentIndex());
}

// For a model of another kind, or none, the answer is -1: its rows can be selected by hand but not
// found by URL.
int BrowserColumn::rowOf(const QUrl &url) const
{
    QAbstractItemModel *model = m_list->model();
    if (const auto *files = qobject_cast<FileListModel *>(model))
        return files->rowOf(url);
    if (const auto *entries = qobject_cast<FileEntryListModel *>(model))
        return entries->rowOf(url);
    return -1;
}

void BrowserColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PelkColor::withAlpha(palette().color(QPalette::Base), 0.4));
}

} // namespace Pelk
