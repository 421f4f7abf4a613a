/*
 * Keeps a scrollable strip of tab chips in step with a pane. User input goes from the chips to the
 * pane through the actions set in makeChip(), and the pane's signals come back to rebuild() and
 * showActive(), so the strip changes only after the pane has. m_chips holds the chips in the
 * pane's tab order, and the insertion marker and hit testing use its indexes. startDrag() holds
 * rebuilds back while a drag runs and catches up afterwards. Positions are mapped into the bar's
 * own coordinates, which takes the strip's scrolling into account.
 */
#include "TabBarView.h"

#include "DraggableTabChip.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Panes/PaneOperations.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DragDrop/DragPreviews.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace Pelk {

namespace {
constexpr int rowMargin = 8;
constexpr int markerWidth = 2;

// The line a dragged tab would be put at.
class InsertionMarker : public QWidget
{
public:
    explicit InsertionMarker(QWidget *parent) : QWidget(parent)
    {
        // The marker lies over the chips, so it must let mouse events through to them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PelkColor::accent(palette()));
        painter.drawRoundedRect(QRectF(rect()), markerWidth / 2.0, markerWidth / 2.0);
    }
};
} // namespace

TabBarView::TabBarView(PaneState *pane, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_scroll(new QScrollArea(this))
    , m_strip(new QWidget)
    , m_row(new QHBoxLayout(m_strip))
    , m_newTab(new QToolButton(m_strip))
{
    setAccessibleName(QStringLiteral("Tab bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab stops at the chips, not at their container
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Wheel events over the strip arrive at the viewport, where eventFilter() picks them up.
    m_scroll->viewport()->installEventFilter(this);
    m_strip->setAutoFillBackground(false);
    m_row->setContentsMargins(rowMargin, 4, rowMargin, 4);
    m_row->setSpacing(4);
    m_row->addWidget(m_newTab, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, so the chips and the new-tab button stay together at
    // the left.
    m_row->addStretch(1);
    // The strip was created without a parent, and the scroll area takes ownership of it here.
    m_scroll->setWidget(m_strip);

    m_newTab->setAutoRaise(true);
    m_newTab->setFocusPolicy(Qt::TabFocus);
    m_newTab->setFixedSize(24, 24);
    m_newTab->setIcon(PelkTokens::symbol(PelkSymbol::Name::plus, PelkToken::secondary, 12));
    m_newTab->setToolTip(QStringLiteral("New tab"));
    m_newTab->setAccessibleName(QStringLiteral("New tab"));
    m_newTab->setAccessibleDescription(QStringLiteral("Opens a new tab in this pane"));
    // The location is read at the click, so the new tab opens where the active tab is by then.
    connect(m_newTab, &QToolButton::clicked, this, [this] { m_pane->newTab(m_pane->activeTab()->url()); });

    connect(m_pane, &PaneState::tabsChanged, this, &TabBarView::rebuild);
    connect(m_pane, &PaneState::activeTabIDChanged, this, &TabBarView::showActive);
    // The signals report later changes only, so the tabs already in the pane need this first run.
    rebuild();
}


// Kept outside the scrolled strip: a strip scrolled to a later tab never slides a chip under
// what stands in the room (the pane's badge).
void TabBarView::setLeadingInset(int pixels)
{
    // The inset replaces the row's own left margin instead of adding to it. With 30 the outer
    // margin is 30 and the row's is 0; with 8 or less the outer margin is 0 and the row keeps its
    // 8.
    const bool inset = pixels > rowMargin;
    layout()->setContentsMargins(inset ? pixels : 0, 0, 0, 0);
    const QMargins margins = m_row->contentsMargins();
    m_row->setContentsMargins(inset ? 0 : rowMargin, margins.top(), margins.right(), margins.bottom());
}

void TabBarView::setInsertionMarker(int index)
{
    if (!m_marker)
        m_marker = new InsertionMarker(this);
    // Has to be set before insertionMarkerRect(), which reads it. A negative index gives an empty
    // rectangle and so hides the marker.
    m_insertAt = index;
    const QRect place = insertionMarkerRect();
    m_marker->setVisible(!place.isEmpty());
    if (!place.isEmpty()) {
        m_marker->setGeometry(place);
        m_marker->raise();
    }
}

// Halfway between the chip before the place and the one after it (or the new-tab button).
QRect TabBarView::insertionMarkerRect() const
{
    if (m_insertAt < 0 || m_chips.isEmpty())
        return {};
    // An index past the end means after the last chip: with 3 chips, 7 becomes 3 and the new-tab
    // button is the neighbour on the right.
    const int index = std::min<int>(m_insertAt, int(m_chips.size()));
    const QWidget *after = index < m_chips.size() ? static_cast<QWidget *>(m_chips.at(index)) : m_newTab;
    const QRect afterRect(after->mapTo(this, QPoint(0, 0)), after->size());
    // Before the first chip there is no left neighbour, so the line sits half the spacing, 2
    // pixels, to its left.
    int x = afterRect.left() - m_row->spacing() / 2;
    if (index > 0) {
        const QWidget *before = m_chips.at(index - 1);
        // If the left chip ends at 100 and the next starts at 104, x is 102 and the marker covers
        // the pixels 101 and 102.
        x = (before->mapTo(this, QPoint(before->width(), 0)).x() + afterRect.left()) / 2;
    }
    const QRect chip(m_chips.first()->mapTo(this, QPoint(0, 0)), m_chips.first()->size());
    // Cutting to the bar leaves an empty rectangle when the place is scrolled out of sight, and
    // the marker is then hidden.
    return QRect(x - markerWidth / 2, chip.top(), markerWidth, chip.height()).intersected(rect());
}

QSize TabBarView::sizeHint() const
{
    return {QWidget::sizeHint().width(), m_strip->sizeHint().height()};
}

// The strip's own height, whatever a scroll area would ask for.
void TabBarView::fitHeight()
{
    setFixedHeight(m_strip->sizeHint().height());
}

DraggableTabChip *TabBarView::makeChip(TabState *tab)
{
    PaneState *pane = m_pane;
    // The actions look the tab up by id when they run, so they hold no pointer to a tab that may
    // have been closed. Duplicating needs the tab's current location, hence the guarded pointer
    // there.
    const QUuid id = tab->id();
    DraggableTabChip::Actions actions{
        [pane, id] { pane->setActiveTabID(id); },
        [pane, id] { pane->forceCloseTab(id); },
        [pane, id] { PaneOperations::closeOthers(*pane, id); },
        [pane, id] { PaneOperations::closeToRight(*pane, id); },
        [pane, tab = QPointer<TabState>(tab)] {
            if (tab)
                pane->newTab(tab->url());
        },
        [pane, id] { pane->togglePinTab(id); },
    };
    auto *chip = new DraggableTabChip(tab, m_pane->id(), std::move(actions), m_strip);
    // The bar is the receiver here, so the connection ends with either the bar or the chip.
    connect(chip, &DraggableTabChip::dragRequested, this, [this, chip] { startDrag(chip); });
    return chip;
}

// The chips follow the pane's tabs; a chip whose tab stays is kept. While one of them is being
// dragged the strip is left alone (the drag runs inside that chip's mouse handler) and is
// brought up to date once the drag has ended.
void TabBarView::rebuild()
{
    if (m_dragging) {
        m_rebuildPending = true;
        return;
    }
    QList<DraggableTabChip *> next;
    for (TabState *tab : m_pane->tabs()) {
        DraggableTabChip *chip = chipFor(tab);
        next.push_back(chip ? chip : makeChip(tab));
    }
    // This can run inside a chip's own handler, for instance when its close button removes the
    // tab. The chip is therefore taken out and hidden now but deleted later, once control is back
    // in the event loop.
    for (DraggableTabChip *chip : std::as_const(m_chips)) {
        if (!next.contains(chip)) {
            m_row->removeWidget(chip);
            chip->hide();
            chip->deleteLater();
        }
    }
    // Taking each chip out and putting it back at its index also sorts kept chips. A, B, C becomes
    // C, A, B at the first step, and the new-tab button and the stretch stay behind the last chip.
    for (int i = 0; i < next.size(); ++i) {
        m_row->removeWidget(next.at(i));
        m_row->insertWidget(i, next.at(i), 0, Qt::AlignVCenter);
        next.at(i)->show();
    }
    m_chips = next;
    fitHeight();
    showActive();
}

void TabBarView::showActive()
{
    // Relies on the pane having an active tab; the result is used without a null check.
    const QUuid active = m_pane->activeTab()->id();
    for (DraggableTabChip *chip : std::as_const(m_chips))
        chip->setActive(chip->tab() && chip->tab()->id() == active);
    // Once the strip has been laid out anew, the active chip is scrolled into view.
    QTimer::singleShot(0, this, [this] {
        // Looks for the active chip again because the chips may have changed since the timer was
        // set. With the bar as the timer's context, the call is dropped if the bar is destroyed
        // first.
        for (DraggableTabChip *chip : std::as_const(m_chips)) {
            if (chip->isActive())
                m_scroll->ensureWidgetVisible(chip, 8, 0);
        }
    });
}

DraggableTabChip *TabBarView::chipFor(const TabState *tab) const
{
    for (DraggableTabChip *chip : m_chips) {
        if (chip->tab() == tab)
            return chip;
    }
    return nullptr;
}

int TabBarView::chipIndexAt(const QPoint &pos) const
{
    // The index is the chip's place in the tab order. A point in a gap, on a margin or on the
    // new-tab button gives -1.
    for (int i = 0; i < m_chips.size(); ++i) {
        const DraggableTabChip *chip = m_chips.at(i);
        const QRect area(chip->mapTo(this, QPoint(0, 0)), chip->size());
        if (chip->isVisible() && area.contains(pos))
            return i;
    }
    return -1;
}

void TabBarView::startDrag(DraggableTabChip *chip)
{
    if (!chip->tab())
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(DragPayloads::mimeData(chip->payload()));
    drag->setPixmap(DragPreviews::label(this, PelkSymbol::Name::folder, chip->tab()->title(), 10, 4));
    // exec() runs its own event loop until the drop, and the bar may be destroyed in that time.
    // The guard must be tested before any member is touched again.
    QPointer<TabBarView> self(this);
    m_dragging = true;
    drag->exec(Qt::MoveAction | Qt::CopyAction | Qt::LinkAction, Qt::MoveAction);
    if (!self)
        return;
    // Must come before rebuild(), which would otherwise only mark itself as pending again.
    m_dragging = false;
    if (std::exchange(m_rebuildPending, false))
        rebuild();
}

// The wheel scrolls the strip sideways.
bool TabBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // A sideways delta wins, and a plain vertical wheel is used when there is none. A delta of
        // 120 moves the strip back by 60, and the scroll bar keeps the value within its range.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - step / 2);
        // Marks the event as handled, so the scroll area does not scroll a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PelkColor::barMaterial(palette()));
}

} // namespace Pelk
