/*
 * Draws a clickable row by hand: the constructor stores the entry as the button's text, sizeHint()
 * measures it, and paintEvent() draws the symbol and the text with the same padding constants.
 * Pointer enter and leave flip m_highlighted and ask for a repaint, while the clicks themselves
 * come from QAbstractButton.
 */
#include "HistoryRow.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk {

namespace {
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int symbolFrame = 16;
constexpr int spacing = 6;
} // namespace

HistoryRow::HistoryRow(const QString &entry, int position, QWidget *parent)
    : QAbstractButton(parent)
    , m_position(position)
{
    setText(entry);
    setFont(PelkFont::mono(font(), 12));
    // A click must not take the keyboard focus away from the path field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(entry);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HistoryRow::sizeHint() const
{
    // An entry 100 wide asks for 16 + 16 + 6 + 100 = 138. The height is at least 14 + 8 = 22,
    // which leaves room for the symbol under a small font.
    const QFontMetrics metrics(font());
    return QSize(horizontalPadding * 2 + symbolFrame + spacing + metrics.horizontalAdvance(text()),
                 std::max(metrics.height(), 14) + 2 * verticalPadding);
}

void HistoryRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_highlighted) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(shape, PelkColor::withAlpha(PelkColor::accent(palette()), 0.15));
    }
    const int symbolSide = 12;
    PelkSymbol::paint(&painter, QRectF(horizontalPadding + (symbolFrame - symbolSide) / 2.0, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
                      PelkSymbol::Name::clockArrowCirclepath, PelkColor::secondary(palette()), 1.3);
    // Text starts at 8 + 16 + 6 = 30 and ends 8 before the right edge, so a row 200 wide elides
    // its text to 162.
    const int x = horizontalPadding + symbolFrame + spacing;
    const QRect textRect(x, 0, width() - x - horizontalPadding, height());
    painter.setPen(PelkColor::primary(palette()));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, textRect.width()));
}

void HistoryRow::enterEvent(QEnterEvent *event)
{
    m_highlighted = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HistoryRow::leaveEvent(QEvent *event)
{
    m_highlighted = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace Pelk
