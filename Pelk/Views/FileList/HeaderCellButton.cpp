/*
 * Draws a clickable column title that shows a chevron while its column is the active sort. The
 * owner passes the sort state in through setState(), and painting reads that state together with
 * the hover flag kept by the enter and leave events. The size hint and the painting share the same
 * spacing constants, so a change to one of them moves both.
 */
#include "HeaderCellButton.h"

#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Pelk {

namespace {
constexpr qreal labelPadding = 4;
constexpr qreal titleToChevron = 3;
constexpr qreal chevronSide = 8;
constexpr int cellHeight = 24;
} // namespace

HeaderCellButton::HeaderCellButton(FileListSortKey key, Qt::Alignment alignment, QWidget *parent)
    : QAbstractButton(parent), m_key(key), m_alignment(alignment)
{
    // Set before the accessible name, which is built from text().
    setText(choiceLabel(key));
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with Space, so the list can be sorted from the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("Sort by ") + text());
    setState(false, FileListSortDirection::ascending);
}

void HeaderCellButton::setState(bool active, FileListSortDirection direction)
{
    m_active = active;
    m_direction = direction;
    // The sort state is otherwise shown only by weight, colour and chevron, so it is also given in
    // words.
    setAccessibleDescription(active ? rawValue(direction) : QStringLiteral("off"));
    update();
}

QSize HeaderCellButton::sizeHint() const
{
    QFont font = PelkFont::caption(this->font());
    // Measured in the heavier weight and with chevron room even when inactive, so the hint does
    // not change as the sort moves between columns. A title 40 wide gives 40 + 3 + 8 + 8 = 59.
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + titleToChevron + chevronSide + 2 * labelPadding)),
                 cellHeight);
}

void HeaderCellButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette &palette = this->palette();
    const QRectF frame = QRectF(rect());
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PelkColor::rowHover(palette));
        painter.drawRoundedRect(frame, 4, 4);
    }
    if (hasFocus())
        FocusRing::paint(&painter, frame, palette);
    QFont font = PelkFont::caption(this->font());
    font.setWeight(m_active ? QFont::DemiBold : QFont::Normal);
    const QFontMetricsF metrics(font);
    const QRectF label = frame.adjusted(labelPadding, 0, -labelPadding, 0);
    const qreal chevronRoom = m_active ? titleToChevron + chevronSide : 0;
    // In a very narrow cell the chevron room can exceed the label, so the width is held at 0 or
    // more.
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, label.width() - chevronRoom));
    const qreal titleWidth = metrics.horizontalAdvance(title);
    // A right-aligned title makes way for the chevron. In a cell 100 wide the label spans 4 to 96;
    // an active title 40 wide starts at 96 - 11 - 40 = 45, and its chevron fills 88 to 96.
    // Inactive, the title starts at 56.
    const qreal left = (m_alignment & Qt::AlignRight) ? label.right() - chevronRoom - titleWidth : label.left();
    painter.setFont(font);
    painter.setPen(m_active ? PelkColor::primary(palette) : PelkColor::secondary(palette));
    // The extra unit of width leaves slack for rounding, as drawText() clips to its rectangle.
    painter.drawText(QRectF(left, label.top(), titleWidth + 1, label.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (m_active) {
        const QRectF chevron(left + titleWidth + titleToChevron, label.center().y() - chevronSide / 2, chevronSide, chevronSide);
        const auto name = m_direction == FileListSortDirection::ascending ? PelkSymbol::Name::chevronUp
                                                                          : PelkSymbol::Name::chevronDown;
        PelkSymbol::paint(&painter, chevron, name, PelkColor::secondary(palette), 2.2);
    }
}

void HeaderCellButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HeaderCellButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace Pelk
