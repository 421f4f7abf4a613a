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

#include <QMouseEvent>
#include <QVBoxLayout>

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

} // namespace Pelk
