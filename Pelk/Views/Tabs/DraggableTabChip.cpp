/*
 * Draws one tab chip and turns pointer input into a click or a drag request. A left press is
 * remembered with its position; moving far enough turns it into a drag, and releasing inside the
 * chip turns it into a click, never both. Changes of the tab go through followTab(), which
 * refreshes the close button, the accessible name and the size together. The tab is held weakly,
 * so the chip can outlive it and then shows an empty title. sizeHint(), resizeEvent() and
 * paintEvent() share the same paddings and have to be changed together.
 */
#include "DraggableTabChip.h"

#include "TabContextMenu.h"

#include "Models/AppState/TabState.h"
#include "Platform/AccessibleActions.h"
#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace Pelk {

namespace {
constexpr int paddingX = 10;
constexpr int paddingY = 6;
constexpr int spacing = 4;
constexpr int iconSide = 10;
constexpr int closeSide = 14;
constexpr qreal radius = 6;
} // namespace

DraggableTabChip::DraggableTabChip(TabState *tab, const QUuid &paneID, Actions actions, QWidget *parent)
    : TabChip(closeSide, 9, parent)
    , m_tab(tab)
    , m_paneID(paneID)
    , m_actions(std::move(actions))
{
    setAttribute(Qt::WA_Hover);
    AccessibleActions::set(this, {QAccessible::Button,
                                  {{QStringLiteral("Close tab"), [this] { requestClose(); }}},
                                  [this] { return m_active; }});
    setAccessibleDescription(QStringLiteral("Click to activate, drag to move between panes"));
    // Without a tab there is nothing to follow, but followTab() still runs once to set up the icon
    // and the names.
    if (tab) {
        connect(tab, &TabState::urlChanged, this, &DraggableTabChip::followTab);
        connect(tab, &TabState::isPinnedChanged, this, &DraggableTabChip::followTab);
    }
    followTab();
}

QString DraggableTabChip::title() const
{
    return m_tab ? m_tab->title() : QString();
}

QString DraggableTabChip::accessibleLabel() const
{
    return QStringLiteral("Tab: ") + title() + (m_active ? QStringLiteral(", active") : QString());
}

void DraggableTabChip::followTab()
{
    const bool pinned = m_tab && m_tab->isPinned();
    m_close->setVisible(!pinned);
    m_close->setIcon(PelkTokens::symbol(PelkSymbol::Name::xmark, PelkToken::secondary, 9));
    m_close->setAccessibleDescription(QStringLiteral("Closes ") + title());
    setAccessibleName(accessibleLabel());
    // The title or the close button may have changed, and both count in sizeHint().
    updateGeometry();
    update();
}

void DraggableTabChip::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    setAccessibleName(accessibleLabel());
    // The active title is set in a heavier weight, so its width, and with it the size hint, can
    // change.
    updateGeometry();
    update();
}

TabPayload DraggableTabChip::payload() const
{
    // A tab that has gone gives a null id and an empty location, while the pane's id is still
    // filled in.
    return TabPayload{m_tab ? m_tab->id() : QUuid(), m_paneID, m_tab ? m_tab->url() : QUrl()};
}

QFont DraggableTabChip::titleFont() const
{
    QFont font = PelkFont::secondary(this->font());
    font.setWeight(m_active ? QFont::DemiBold : QFont::Normal);
    return font;
}

QString DraggableTabChip::shownTitle() const
{
    // Measured with the font in use now, so the same title may be cut differently when the chip is
    // active. The middle is dropped, which keeps both the start and the end readable.
    return QFontMetrics(titleFont()).elidedText(title(), Qt::ElideMiddle, maxTitleWidth);
}

QSize DraggableTabChip::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // A shown title 100 pixels wide gives 10 + 10 + 4 + 100 + 10 = 134, and a close button adds 4
    // + 14 for 152.
    int width = paddingX + iconSide + spacing + metrics.horizontalAdvance(shownTitle()) + paddingX;
    // isHidden() tells whether the button was hidden on purpose. isVisible() would also be false
    // while the chip itself is not shown yet, and the hint would come out too narrow.
    if (!m_close->isHidden())
        width += spacing + closeSide;
    return {width, paddingY + std::max(metrics.height(), closeSide) + paddingY};
}

void DraggableTabChip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The close button is in no layout here, so it is moved by hand to stay at the right padding
    // and centred in height.
    m_close->move(width() - paddingX - closeSide, (height() - closeSide) / 2);
}

void DraggableTabChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QColor accent = PelkColor::accent(pal);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // The clip keeps the square accent line at the bottom within the rounded corners.
    painter.setClipPath(shape);
    if (m_active)
        painter.fillPath(shape, PelkColor::withAlpha(accent, 0.16));
    else if (m_hovered)
        painter.fillPath(shape, PelkColor::withAlpha(PelkColor::primary(pal), 0.08));
    if (m_active)
        painter.fillRect(QRectF(0, height() - 2, width(), 2), accent);
    const bool pinned = m_tab && m_tab->isPinned();
    const QRectF icon(paddingX, (height() - iconSide) / 2.0, iconSide, iconSide);
    PelkSymbol::paint(&painter, icon, pinned ? PelkSymbol::Name::pinFill : PelkSymbol::Name::folder,
                      m_active ? accent : PelkColor::secondary(pal));
    painter.setFont(titleFont());
    painter.setPen(m_active ? PelkColor::primary(pal) : PelkColor::secondary(pal));
    const int textLeft = paddingX + iconSide + spacing;
    // In a chip 152 wide the close button starts at 128, so the text runs from 24 to 124, just the
    // 100 pixels that sizeHint() counted.
    const int textRight = m_close->isHidden() ? width() - paddingX : m_close->x() - spacing;
    painter.drawText(QRect(textLeft, 0, textRight - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft, shownTitle());
    // The focus ring of a chip reached with Tab.
    if (hasFocus())
        FocusRing::paint(&painter, QRectF(rect()), pal, radius);
}

void DraggableTabChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void DraggableTabChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void DraggableTabChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void DraggableTabChip::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the signal, so that the release that follows is not taken for a click and
        // further moves do not ask for a second drag.
        m_pressed = false;
        Q_EMIT dragRequested(); // this chip may be gone once the drag has ended
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DraggableTabChip::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the chip cancels the click. The result is kept in a local because
    // m_pressed is cleared before activate() runs, whatever that leads to.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        activate();
}

void DraggableTabChip::activate()
{
    if (m_actions.onActivate)
        m_actions.onActivate();
}

void DraggableTabChip::requestClose()
{
    if (m_actions.onClose)
        m_actions.onClose();
}

QMenu *DraggableTabChip::makeMenu()
{
    // The commands are passed by position, so their order must match the fields that
    // TabContextMenu::make() takes.
    return TabContextMenu::make({m_actions.onClose, m_actions.onCloseOthers, m_actions.onCloseToRight,
                                 m_actions.onDuplicate, m_tab && m_tab->isPinned(), m_actions.onTogglePin},
                                this);
}

} // namespace Pelk
