#include "FileRowInput.h"

#include "FileDrag.h"
#include "FileListController.h"
#include "FileListModel.h"
#include "FileListRoles.h"
#include "FileRowContextMenu.h"

#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Models/AppState/SheetState.h"

#include "Filesystem/FilesystemDrivers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace Pelk {

namespace {

bool isPlain(const QKeyEvent *event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

FileRowInput::FileRowInput(QAbstractItemView *view, FileListInput *input, const FileListInput::Rules &rules)
    : QObject(view)
    , m_view(view)
    , m_input(input)
    , m_rules(rules)
{
    // Drags start here, never in the view: its own would carry what it thinks is selected.
    view->setDragEnabled(false);
    view->setMouseTracking(true);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    FileListController *list = controller();
    connect(list, &FileListController::revealRequested, this, &FileRowInput::reveal);
    if (!ownsSelection())
        return;
    // The selection model's own handlers run first (it connected when the view took its
    // model), so these put the list's selection back after a reset or a move of the rows.
    FileListModel *model = list->model();
    // A reset forgets the current row, from which the keys move (End from nowhere goes to the
    // first row): it is remembered by URL and put back.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const std::optional<FileEntry> current = entryAt(m_view->currentIndex());
        m_currentBeforeReset = current ? current->url() : QUrl();
    });
    connect(model, &QAbstractItemModel::modelReset, this, &FileRowInput::showSelection);
    connect(model, &QAbstractItemModel::rowsInserted, this, &FileRowInput::showSelection);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FileRowInput::showSelection);
    connect(list, &FileListController::selectionChanged, this, &FileRowInput::showSelection);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileRowInput::takeSelectionFromView);
    showSelection();
}

std::optional<FileEntry> FileRowInput::entryAt(const QModelIndex &index) const
{
    const QVariant value = index.data(FileListRole::Entry);
    if (!index.isValid() || !value.canConvert<FileEntry>())
        return std::nullopt;
    return value.value<FileEntry>();
}

bool FileRowInput::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_input)
        return false;
    if (watched == m_view) {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
            return keyPress(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusIn)
            ensureCurrent();
        // The Menu key as the window system reports it (the pointer's menu goes to the
        // viewport).
        if (event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            showKeyboardMenu();
            return true;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mousePress(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return mouseMove(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return mouseRelease(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonDblClick:
        return mouseDoubleClick(static_cast<QMouseEvent *>(event));
    case QEvent::ContextMenu:
        return contextMenu(static_cast<QContextMenuEvent *>(event));
    case QEvent::Leave:
        setHovered(QModelIndex());
        return false;
    default:
        return false;
    }
}

// --- Pointer ---------------------------------------------------------------------------------

bool FileRowInput::mousePress(QMouseEvent *event)
{
    const QModelIndex index = m_view->indexAt(event->position().toPoint());
    m_pressIndex = index;
    m_pressPosition = event->position().toPoint();
    m_pressed = event->button() == Qt::LeftButton;
    m_clickOnRelease = false;
    m_dragging = false;
    m_swallowRelease = false;
    // A click anywhere else ends the inline rename as Return does.
    FileListController *list = controller();
    if (list->isRenaming())
        list->commitRename(list->renamingURL());
    if (event->button() == Qt::RightButton)
        return true; // the row's menu acts on it without selecting it
    if (!ownsSelection() || event->button() != Qt::LeftButton)
        return ownsSelection(); // a browser column selects by itself
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const std::optional<FileEntry> entry = entryAt(index);
    if (!entry) {
        if (modifiers == Qt::NoModifier)
            list->setSelection({});
        return true;
    }
    setCurrent(index);
    // A press on a selected row may start a drag of the whole selection: it becomes a plain
    // click only when released without one. The grid takes every click on release.
    if (m_rules.clicks == FileListInput::Clicks::toggle
        || (modifiers == Qt::NoModifier && list->selection().contains(entry->url())))
        m_clickOnRelease = true;
    else
        list->click(entry->url(), modifiers);
    return true;
}

bool FileRowInput::mouseMove(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (ownsSelection())
        setHovered(m_view->indexAt(at));
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return false;
    if (!m_dragging && m_pressIndex.isValid()
        && (at - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        m_clickOnRelease = false;
        startDrag();
    }
    return true;
}

bool FileRowInput::mouseRelease(QMouseEvent *event)
{
    const QModelIndex pressed = m_pressIndex;
    const bool dragged = std::exchange(m_dragging, false);
    m_pressed = false;
    m_pressIndex = QPersistentModelIndex();
    if (std::exchange(m_swallowRelease, false))
        return ownsSelection();
    if (!ownsSelection())
        return event->button() == Qt::RightButton;
    if (event->button() != Qt::LeftButton || !std::exchange(m_clickOnRelease, false) || dragged || !pressed.isValid()
        || m_view->indexAt(event->position().toPoint()) != pressed)
        return true;
    if (const std::optional<FileEntry> entry = entryAt(pressed)) {
        const bool toggles = m_rules.clicks == FileListInput::Clicks::toggle;
        controller()->click(entry->url(), toggles ? event->modifiers() & Qt::ControlModifier : Qt::NoModifier);
    }
    return true;
}

bool FileRowInput::mouseDoubleClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return ownsSelection();
    m_clickOnRelease = false;
    m_swallowRelease = true; // the rows may already belong to the folder just opened
    const std::optional<FileEntry> entry = entryAt(m_view->indexAt(event->position().toPoint()));
    if (entry && m_rules.open)
        m_rules.open(*entry);
    return true;
}

bool FileRowInput::contextMenu(QContextMenuEvent *event)
{
    if (std::exchange(m_menuComing, true))
        return true;
    if (const std::optional<FileEntry> entry = entryAt(m_view->indexAt(event->pos())))
        FileRowContextMenu::popup(*entry, *controller(), m_view, event->globalPos(), menuSettled());
    else
        FileRowContextMenu::popupForFolder(*controller(), m_view, event->globalPos(), menuSettled());
    return true;
}

// One menu at a time: X11 reports the Menu key both as a key and as a keyboard context menu
// event, and a second request while the facts of the first are gathered would stack a second
// menu under the first (Escape would seem not to close it).
std::function<void()> FileRowInput::menuSettled()
{
    return [self = QPointer<FileRowInput>(this)] {
        if (self)
            self->m_menuComing = false;
    };
}

// The Menu key or Shift+F10: the menu of the selected row the keys go by, at that row (scrolled
// into sight), else the shown folder's menu at the top of the rows.
void FileRowInput::showKeyboardMenu()
{
    if (std::exchange(m_menuComing, true))
        return;
    QModelIndex index;
    if (ownsSelection()) {
        index = controller()->model()->indexOf(controller()->leadSelectedURL());
    } else if (m_view->selectionModel()->isSelected(m_view->currentIndex())) {
        index = m_view->currentIndex(); // a browser column's own selected row
    }
    QWidget *viewport = m_view->viewport();
    if (const std::optional<FileEntry> entry = entryAt(index)) {
        m_view->scrollTo(index);
        const QRect row = m_view->visualRect(index);
        const QPoint at(row.left() + std::min(row.width() / 2, 48), row.bottom());
        FileRowContextMenu::popup(*entry, *controller(), m_view, viewport->mapToGlobal(at), menuSettled());
        return;
    }
    FileRowContextMenu::popupForFolder(*controller(), m_view, viewport->mapToGlobal(QPoint(8, 8)), menuSettled());
}

void FileRowInput::setHovered(const QModelIndex &index)
{
    const std::optional<FileEntry> entry = entryAt(index);
    const QUrl url = entry ? entry->url() : QUrl();
    if (url == m_hovered)
        return;
    m_hovered = url;
    controller()->setHoveredURL(url);
    if (entry && entry->isDirectory())
        controller()->schedulePrefetch(url);
    m_view->viewport()->update();
}

// Items that are not local files are not handed to other applications as files. With nothing
// to hand over the press stays ours until the release, so the list never sweeps the rows the
// pointer passes into the selection.
void FileRowInput::startDrag()
{
    const std::optional<FileEntry> grabbed = entryAt(m_pressIndex);
    if (!grabbed)
        return;
    const bool carriesSelection = m_rules.drags == FileListInput::Drags::selection;
    QList<QUrl> urls;
    const QUrl grabbedURL = grabbed->url();
    const QList<QUrl> carried = carriesSelection ? FileDrag::resolvedURLs(grabbedURL, controller()->selection())
                                                 : QList<QUrl>{grabbedURL};
    for (const QUrl &url : carried) {
        if (FilesystemDrivers::capabilitiesOf(url).testFlag(DriverCapability::LocalPaths))
            urls.push_back(url);
    }
    if (urls.isEmpty())
        return;
    m_pressed = false;
    QPointer<FileListController> list(controller());
    if (ownsSelection())
        list->beginDrag(grabbedURL, carriesSelection);
    FileDrag::exec(m_view, urls, *grabbed);
    // However the drag ended, nothing stays dimmed.
    if (list && ownsSelection())
        list->endDrag();
}

// --- Keys ------------------------------------------------------------------------------------

// Return and Quick Look's key (Space unless rebound) are the rows' keys while the rows have
// the focus; they are claimed before the window's shortcuts only when they do something here.
bool FileRowInput::keyPress(QKeyEvent *event)
{
    FileListController *list = controller();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool isMenu = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
                        || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (isMenu) {
        if (event->type() == QEvent::KeyPress)
            showKeyboardMenu();
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && firstMove(event))
        return true;
    if (isPlain(event) && event->key() == Qt::Key_Delete)
        return trashKey(event);
    // F2 renames as Return does, as in this desktop's file managers.
    const bool isReturn = isPlain(event)
                          && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2);
    const bool isQuickLook = !isReturn && ActionRegistry::isBound(m_view, CommandID::quickLook, event);
    if (!isReturn && !isQuickLook)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        const bool renames = isReturn && m_rules.renames && !list->isRenaming() && list->selection().size() == 1;
        const bool previews = isQuickLook && !list->isRenaming();
        if (renames || previews)
            event->accept();
        return renames || previews;
    }
    bool handled = false;
    if (isReturn && m_rules.renames)
        handled = list->handleReturn();
    else if (isQuickLook)
        handled = ownsSelection() ? list->handleSpace() : togglePreviewOfCurrent();
    if (handled)
        event->accept();
    return handled;
}

// Delete alone moves the selection to the Trash, as this desktop's file managers do, but only
// from the rows: a window-wide Delete would trash the list's files while the keys are on the
// sidebar or a button. The shown chord stays Move to Trash's own.
bool FileRowInput::trashKey(QKeyEvent *event)
{
    const ActionRegistry *registry = ActionRegistry::of(m_view);
    QAction *trash = registry ? registry->fixed(FixedCommands::name(FixedCommand::moveToTrash)) : nullptr;
    const bool acts = trash && trash->isEnabled() && !controller()->isRenaming() && ownsSelection()
                      && m_view->selectionModel()->hasSelection();
    if (acts) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            trash->trigger();
    }
    return acts;
}

// With nothing selected the focus ring shows where the keys act: the first arrow key selects
// that row rather than the next one (in a folder of one row there is no next one, and nothing
// would ever be selected); a jump (Home, End, a page) selects where it lands.
bool FileRowInput::firstMove(QKeyEvent *event)
{
    if (m_moving || !ownsSelection() || m_view->selectionModel()->hasSelection())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    const int key = event->key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    const bool jump = key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!arrow && !jump)
        return false;
    if (jump) {
        m_moving = true;
        QCoreApplication::sendEvent(m_view, event);
        m_moving = false;
    }
    if (!m_view->selectionModel()->hasSelection()) {
        const std::optional<FileEntry> ring = entryAt(m_view->currentIndex());
        if (!ring)
            return jump; // no row yet: an arrow key is the view's to make one current
        controller()->click(ring->url(), Qt::NoModifier);
        m_view->scrollTo(m_view->currentIndex());
    }
    event->accept();
    return true;
}

// A browser column previews its own selected row (the lower browser's selection is not the
// list's).
bool FileRowInput::togglePreviewOfCurrent()
{
    SheetState &sheets = controller()->sheets();
    if (!sheets.quickLookURL().isEmpty()) {
        sheets.setQuickLookURL(QUrl());
        return true;
    }
    const QModelIndex current = m_view->currentIndex();
    const std::optional<FileEntry> entry = entryAt(current);
    if (!entry || !m_view->selectionModel()->isSelected(current))
        return false;
    sheets.setQuickLookURL(entry->url());
    return true;
}

// --- Selection, both ways --------------------------------------------------------------------

void FileRowInput::showSelection()
{
    const FileListModel *model = controller()->model();
    std::vector<int> rows;
    rows.reserve(size_t(controller()->selection().size()));
    for (const QUrl &url : controller()->selection()) {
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
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!m_view->currentIndex().isValid())
        restoreCurrent(rows);
    m_syncing = false;
    // Rows that came while the view has the keyboard (another folder) show where it acts.
    if (m_view->hasFocus())
        ensureCurrent();
    m_view->viewport()->update();
}

// The row the keys go on from, when the view has none after the rows were replaced: the one
// that was current, else the anchor, else the first selected row as drawn.
void FileRowInput::restoreCurrent(const std::vector<int> &selectedRows)
{
    const FileListModel *model = controller()->model();
    const QUrl before = std::exchange(m_currentBeforeReset, QUrl());
    int row = before.isEmpty() ? -1 : model->rowOf(before);
    const QUrl &anchor = controller()->anchor();
    if (row < 0 && anchor.isValid() && controller()->selection().contains(anchor))
        row = model->rowOf(anchor);
    if (row < 0 && !selectedRows.empty())
        row = selectedRows.front();
    if (row < 0)
        return;
    // Put back without scrolling: where the rows stand is the list's to say (a folder entered
    // anew at its top, a tab or a history entry where it was left).
    const bool autoScroll = m_view->hasAutoScroll();
    m_view->setAutoScroll(false);
    m_view->selectionModel()->setCurrentIndex(model->index(row), QItemSelectionModel::NoUpdate);
    m_view->setAutoScroll(autoScroll);
}

// A change made by the view itself: the keyboard, select all.
void FileRowInput::takeSelectionFromView()
{
    if (m_syncing)
        return;
    FileListController *list = controller();
    const FileListModel *model = list->model();
    QSet<QUrl> urls;
    for (const QItemSelectionRange &range : m_view->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            urls.insert(model->urlAt(row));
    }
    list->setSelection(urls);
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && urls.contains(model->urlAt(current.row()))
        && !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        list->setAnchor(model->urlAt(current.row()));
}

// The lead selected row comes into sight and becomes the keyboard's current row; a browser
// column shows its own current row, except the first column, which shows the list's rows: the
// keys go on from the list's selected row there too (not from the top, after a change of style).
void FileRowInput::reveal()
{
    QModelIndex index = m_view->currentIndex();
    if (ownsSelection()) {
        index = controller()->model()->indexOf(controller()->leadSelectedURL());
        if (index.isValid())
            setCurrent(index);
    } else if (m_view->model() == controller()->model()) {
        const QModelIndex lead = controller()->model()->indexOf(controller()->leadSelectedURL());
        if (lead.isValid()) {
            // Made current only: selecting it in the column would open the next column.
            m_view->selectionModel()->setCurrentIndex(lead, QItemSelectionModel::NoUpdate);
            index = lead;
        }
    }
    if (index.isValid())
        m_view->scrollTo(index);
    else
        ensureCurrent();
}

// Rows with the keyboard focus always show where the keys act: without a current row (none
// yet, or the filter hid it), the first row in sight becomes current, nothing selected.
void FileRowInput::ensureCurrent()
{
    const QAbstractItemModel *model = m_view->model();
    if (!ownsSelection() || !model || model->rowCount() == 0 || m_view->currentIndex().isValid())
        return;
    const QRect sight = m_view->viewport()->rect();
    QModelIndex first = m_view->indexAt(QPoint(1, 1));
    for (int row = 0; !first.isValid() && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (m_view->visualRect(index).intersects(sight))
            first = index;
    }
    if (first.isValid())
        setCurrent(first);
}

// The keyboard goes on from this row (Shift with an arrow extends from it). The view's own
// way of making it current may select by its rules; the list's selection is put back. The
// view would also scroll a row it makes current fully into sight: here that never happens,
// so the rows never move under a press (a drag takes the row the pointer is on).
void FileRowInput::setCurrent(const QModelIndex &index)
{
    m_syncing = true;
    const bool autoScroll = m_view->hasAutoScroll();
    m_view->setAutoScroll(false);
    m_view->setCurrentIndex(index);
    m_view->setAutoScroll(autoScroll);
    m_syncing = false;
    showSelection();
}

} // namespace Pelk
