#include "PaneView.h"

#include "ActivePaneBadge.h"
#include "PaneHeaderView.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Platform/AccessibleActions.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DragDrop/DropHighlight.h"
#include "Views/FileList/FileListView.h"
#include "Views/Tabs/TabBarView.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Models/Panes/DragPayloads.h"
#include "Models/Panes/PaneOperations.h"
#include "Transfers/DropRule.h"
#include "Views/DragDrop/DropHandler.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FolderRowDrop.h"
#include "Models/AppState/SheetState.h"
#include "Views/Sheets/SheetWindows.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>

namespace Pelk {

namespace {
// The badge's place in the pane, and the room after it before the first tab chip.
constexpr int badgeLeft = 6;
constexpr int badgeTop = 4;
constexpr int badgeGap = 6;
} // namespace

PaneView::PaneView(PaneState *pane, AppState *app, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_app(app)
    , m_tabBar(new TabBarView(pane, this))
    , m_header(new PaneHeaderView(pane, app, this))
    , m_fileList(new FileListView(pane, app, this))
    , m_line(new ActivePaneLine(this))
    , m_badge(new ActivePaneBadge(this))
    , m_highlight(new DropHighlight(this))
{
    setAcceptDrops(true);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_tabBar);
    stack->addWidget(m_header);
    stack->addWidget(m_fileList, 1);
    // No focus proxy: Tab reaches the tab chips and the list's bars before its rows (a proxy
    // would send the keyboard from the pane straight to the rows).

    AccessibleActions::set(this, {QAccessible::Grouping, {{QStringLiteral("Activate pane"), [this] { activate(); }}}, {}});
    connect(m_app, &AppState::activePaneIDChanged, this, &PaneView::showActiveMarks);
    connect(m_app, &AppState::panesChanged, this, &PaneView::showActiveMarks);
    showActiveMarks();
}

PaneView::~PaneView() = default;

bool PaneView::isActive() const
{
    return m_app->activePaneID() == m_pane->id();
}

void PaneView::activate()
{
    m_app->setActivePaneID(m_pane->id());
}

QString PaneView::accessibleLabel() const
{
    return isActive() ? QStringLiteral("Active pane") : QStringLiteral("Pane");
}

void PaneView::showActiveMarks()
{
    const bool active = isActive();
    const bool badge = active && m_app->panes().size() >= 2;
    m_line->setVisible(active);
    m_badge->setVisible(badge);
    m_line->raise();
    m_badge->raise();
    // The first chip starts after the badge, never under it.
    m_tabBar->setLeadingInset(badge ? badgeLeft + m_badge->sizeHint().width() + badgeGap : 0);
    setAccessibleName(accessibleLabel());
}

void PaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_line->setGeometry(0, 0, width(), ActivePaneLine::thickness);
    m_badge->resize(m_badge->sizeHint());
    m_badge->move(badgeLeft, badgeTop);
}

namespace {
// A press, or focus moved by the keyboard; not the focus a list hands on when a view is
// replaced or a window comes back.
bool byUser(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    if (event->type() != QEvent::FocusIn)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}
} // namespace

void PaneView::activateFor(const QWidget *widget, const QEvent *event)
{
    if (byUser(event) && (widget == this || isAncestorOf(widget)) && !isActive())
        activate();
}

// What a pane does with what is dragged over it and dropped on it.
namespace {

enum class Dragged { nothing, tab, pane, sshHost, files };

// What a drag carries, by the first kind this window knows: a tab also reads as its folder's
// URL, and is taken as a tab.
Dragged draggedKind(const QMimeData *mime)
{
    if (!mime)
        return Dragged::nothing;
    if (DragPayloads::tabPayload(mime))
        return Dragged::tab;
    if (DragPayloads::panePayload(mime))
        return Dragged::pane;
    if (DragPayloads::sshHostPayload(mime))
        return Dragged::sshHost;
    if (mime->hasUrls() && !mime->urls().isEmpty())
        return Dragged::files;
    return Dragged::nothing;
}

// The item view whose viewport holds widget (a row area of any of the list's styles).
QAbstractItemView *itemViewOf(QWidget *widget, const QWidget *stop)
{
    for (QWidget *w = widget; w && w != stop; w = w->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w->parentWidget()); view && view->viewport() == w)
            return view;
    }
    return nullptr;
}

} // namespace

PaneView::FileTarget PaneView::fileTargetAt(const QPoint &pos) const
{
    FileTarget target;
    const QUrl tabFolder = m_pane->activeTab()->url();
    const QPoint inList = m_fileList->mapFrom(this, pos);
    if (!m_fileList->isVisible() || !m_fileList->rect().contains(inList)) {
        if (DropRule::isLocalLocation(tabFolder))
            target.folder = tabFolder;
        return target;
    }
    if (QAbstractItemView *view = itemViewOf(childAt(pos), this)) {
        const QModelIndex index = view->indexAt(view->viewport()->mapFrom(this, pos));
        const FileEntry entry = index.data(FileListRole::Entry).value<FileEntry>();
        if (index.isValid() && FolderRowDrop::accepts(entry)) {
            const QRect row = view->visualRect(index).intersected(view->viewport()->rect());
            target.folder = entry.url();
            target.isFolderRow = true;
            target.highlight = QRect(view->viewport()->mapTo(this, row.topLeft()), row.size());
            target.cornerRadius = DropHighlight::rowRadius;
            return target;
        }
    }
    if (DropRule::isLocalLocation(tabFolder)) {
        target.folder = tabFolder;
        target.highlight = QRect(m_fileList->mapTo(this, QPoint(0, 0)), m_fileList->size());
        target.cornerRadius = DropHighlight::areaRadius;
    }
    return target;
}

// Marks what the drag would land on; false when this pane takes nothing there.
bool PaneView::hover(const QMimeData *mime, const QPoint &pos)
{
    switch (draggedKind(mime)) {
    case Dragged::tab:
        clearHover();
        m_tabBar->setInsertionMarker(tabDropIndex(pos).value_or(-1)); // where it would land
        return true;
    case Dragged::sshHost:
        clearHover(); // this target shows nothing while hovered
        return true;
    case Dragged::pane: {
        const bool other = DragPayloads::panePayload(mime)->paneID != m_pane->id();
        m_highlight->clear();
        m_header->setDropHovered(other && m_header->geometry().contains(pos));
        return other;
    }
    case Dragged::files: {
        const FileTarget target = fileTargetAt(pos);
        m_header->setDropHovered(false);
        m_highlight->setTarget(target.highlight, target.cornerRadius);
        // Taken also where nothing would land (a remote tab): the drop then says why.
        return true;
    }
    case Dragged::nothing:
        break;
    }
    clearHover();
    return false;
}

void PaneView::clearHover()
{
    m_highlight->clear();
    m_header->setDropHovered(false);
    m_tabBar->setInsertionMarker(-1);
}

// Before the chip under pos, at the end of the bar's free part; none beside the bar.
std::optional<int> PaneView::tabDropIndex(const QPoint &pos) const
{
    const QPoint inBar = m_tabBar->mapFrom(this, pos);
    if (!m_tabBar->rect().contains(inBar))
        return std::nullopt;
    const int chip = m_tabBar->chipIndexAt(inBar);
    return chip >= 0 ? chip : int(m_pane->tabs().size());
}

void PaneView::dragEnterEvent(QDragEnterEvent *event)
{
    event->setAccepted(hover(event->mimeData(), event->position().toPoint()));
}

void PaneView::dragMoveEvent(QDragMoveEvent *event)
{
    event->setAccepted(hover(event->mimeData(), event->position().toPoint()));
}

void PaneView::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearHover();
    QWidget::dragLeaveEvent(event);
}

void PaneView::dropEvent(QDropEvent *event)
{
    const bool taken = drop(event);
    clearHover();
    if (taken) {
        // The queue moves or copies the files itself: the source is never told "moved", so
        // no other application removes its originals on our behalf.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool PaneView::drop(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    const QPoint pos = event->position().toPoint();
    switch (draggedKind(mime)) {
    case Dragged::tab:
        dropTab(mime, pos);
        return true;
    case Dragged::pane:
        return PaneOperations::swapPanes(*m_app, *m_pane, *DragPayloads::panePayload(mime));
    case Dragged::sshHost:
        return PaneOperations::openSSHHost(*m_app, *m_pane, *DragPayloads::sshHostPayload(mime),
                                           SSHConfigDiscovery::shared());
    case Dragged::files:
        return dropFiles(event);
    case Dragged::nothing:
        break;
    }
    return false;
}

// Before the chip it lands on, at the end of the bar's free part, else at the end of the pane.
void PaneView::dropTab(const QMimeData *mime, const QPoint &pos)
{
    const TabPayload payload = *DragPayloads::tabPayload(mime);
    PaneOperations::moveTab(*m_app, *m_pane, payload, tabDropIndex(pos));
}

bool PaneView::dropFiles(QDropEvent *event)
{
    const FileTarget target = fileTargetAt(event->position().toPoint());
    // A pane that takes no files (a remote or error tab) still hears the drop, to say why.
    const QUrl folder = target.folder.isEmpty() ? m_pane->activeTab()->url() : target.folder;
    const DropHandler::Screening screening = DropHandler::screen(event->mimeData()->urls(), folder);
    if (screening.refusal == DropHandler::Screening::Refusal::alreadyHere)
        SheetWindows::of(this).setToastMessage(screening.message());
    else if (screening.refusal != DropHandler::Screening::Refusal::none)
        m_fileList->controller()->showActionFailure(screening.message());
    if (screening.taken.isEmpty())
        return false;
    // The keys of this drop, as they were when the button was let go.
    const DropHandler::Keys keys = DropHandler::Keys::of(event->modifiers());
    DropHandler::handle(screening.taken, folder, keys.option, keys.command);
    return true;
}

} // namespace Pelk
