/*
 * Paints and sizes one picker row by hand on top of QAbstractButton, which supplies the pressed
 * state and the clicked signal. The kind given at construction selects the name, blurb and symbol,
 * and colours are read from the palette at each paint. The size hint and the painting share the
 * same fonts and padding, so a change of layout has to be made in both. Enter and leave events
 * reach the painting through a hover flag and a scheduled repaint.
 */
#include "KindCard.h"

#include "Models/Connections/AddConnectionModel.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace Pelk {

namespace {
constexpr int padding = 12;
constexpr int iconWidth = 32;
constexpr int spacing = 12;
constexpr int chevronSide = 12;

// Used for both measuring and drawing, so the height reserved fits the name as painted.
QFont nameFont(const QFont &base)
{
    QFont font = PelkFont::body(base);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

KindCard::KindCard(ConnectionKind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    setText(ConnectionKinds::displayName(kind));
    setAccessibleName(ConnectionKinds::displayName(kind));
    setAccessibleDescription(AddConnectionModel::blurb(kind));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A layout may widen the card, but its height stays at the size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize KindCard::sizeHint() const
{
    const int text = QFontMetrics(nameFont(font())).height() + QFontMetrics(PelkFont::caption(font())).height() + 2;
    // Line heights of 17 and 14 give 17 + 14 + 2 = 33, hence a height of 33 + 24 = 57. The floor
    // of 24 leaves room for the 22-pixel symbol when the font is small.
    return QSize(360, std::max(text, 24) + 2 * padding);
}

void KindCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();
    // The 2-pixel focus outline is centred on this edge; the inset of 1 keeps its outer half
    // inside the widget.
    const QRectF plate = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(plate, 8, 8);
    painter.fillPath(shape, PelkColor::badgeBackground(colours));
    if (m_hovered || isDown())
        painter.fillPath(shape, PelkColor::rowHover(colours));
    if (hasFocus()) {
        painter.setPen(QPen(PelkColor::accent(colours), 2));
        painter.drawPath(shape);
    }

    const int symbolSide = 22; // the title-2 size
    const QRect symbolBox(padding, (height() - symbolSide) / 2, iconWidth, symbolSide);
    // A kind whose icon has no symbol leaves this column empty; the text does not move left.
    if (const std::optional<PelkSymbol::Name> symbol = PelkSymbol::named(ConnectionKinds::icon(m_kind))) {
        PelkSymbol::paint(&painter, QRectF(symbolBox.x() + (iconWidth - symbolSide) / 2.0, symbolBox.y(), symbolSide, symbolSide),
                          *symbol, PelkColor::accent(colours));
    }
    // At a width of 360 the text runs from 56 to 324, so a blurb wider than 268 is elided.
    const int textLeft = padding + iconWidth + spacing;
    const int textRight = width() - padding - chevronSide - spacing;
    const QFont name = nameFont(font());
    const QFont caption = PelkFont::caption(font());
    const int nameHeight = QFontMetrics(name).height();
    const int blurbHeight = QFontMetrics(caption).height();
    const int top = (height() - nameHeight - blurbHeight - 2) / 2;
    painter.setFont(name);
    painter.setPen(PelkColor::primary(colours));
    painter.drawText(QRect(textLeft, top, textRight - textLeft, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     ConnectionKinds::displayName(m_kind));
    painter.setFont(caption);
    painter.setPen(PelkColor::secondary(colours));
    const QString blurb = QFontMetrics(caption).elidedText(AddConnectionModel::blurb(m_kind), Qt::ElideRight, textRight - textLeft);
    painter.drawText(QRect(textLeft, top + nameHeight + 2, textRight - textLeft, blurbHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     blurb);
    PelkSymbol::paint(&painter, QRectF(width() - padding - chevronSide, (height() - chevronSide) / 2.0, chevronSide, chevronSide),
                      PelkSymbol::Name::chevronRight, PelkColor::tertiary(colours));
}

void KindCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The event stays accepted, so Return does not travel on to the dialog and its default
        // button.
        click();
        return;
    case Qt::Key_Up:
        // Moves along the tab order, not by position, so the cards must follow one another in it
        // from top to bottom.
        focusPreviousChild();
        return;
    case Qt::Key_Down:
        focusNextChild();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void KindCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KindCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace Pelk
