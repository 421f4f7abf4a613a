/*
 * Measures and paints one branch row, and works out where its buttons lie. Positions are computed
 * from the row's rectangle each time and nothing is stored, so painting and any other user of
 * buttons() get the same places. The buttons are laid out from the right edge, the marker from the
 * left, and the name gets what remains between them, elided at its end.
 */
#include "BranchRowDelegate.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QAbstractItemView>
#include <QPainter>

namespace Pelk {

namespace {
constexpr int padding = 8;
constexpr int spacing = 6;
constexpr int marker = 7;
constexpr int buttonHeight = 20;
constexpr int menuWidth = 24;
constexpr int verticalPadding = 2;

int switchWidth(const QFont &font)
{
    return QFontMetrics(PelkFont::caption(font)).horizontalAdvance(QStringLiteral("Switch")) + 18;
}
} // namespace

QRect BranchRowDelegate::markerRect(const QRect &row)
{
    return QRect(row.left() + padding, row.center().y() - marker / 2, marker, marker);
}

QList<RowButtonsDelegate::Button> BranchRowDelegate::buttons(const QRect &row, const QModelIndex &index) const
{
    if (index.data(IsCurrentRole).toBool())
        return {};
    const int top = row.center().y() - buttonHeight / 2;
    // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide starting at 0, the
    // menu covers 268 to 291 and leaves 8 pixels free.
    const QRect menu(row.right() - padding - menuWidth + 1, top, menuWidth, buttonHeight);
    const int width = switchWidth(view()->font());
    const QRect switchRect(menu.left() - spacing - width, top, width, buttonHeight);
    return {Button{switchRect, QStringLiteral("Switch"), {}, QStringLiteral("Switch to this branch")},
            Button{menu, {}, PelkTokens::symbol(PelkSymbol::Name::ellipsisCircle, PelkToken::secondary, 14), QStringLiteral("More")}};
}

QSize BranchRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int text = QFontMetrics(PelkFont::mono(option.font, 13)).height();
    // With text no taller than 20 the row is 20 + 4 + 4 = 28 high.
    return QSize(option.rect.width(), std::max(text, buttonHeight) + 2 * verticalPadding + 4);
}

void BranchRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    ListSheetParts::paintRowBackground(painter, option);
    const bool current = index.data(IsCurrentRole).toBool();
    // The half-pixel inset keeps the one-pixel ring inside the marker's rectangle.
    const QRectF dot = QRectF(markerRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    if (current) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(PelkColor::system(PelkColor::System::green, option.palette));
    } else {
        painter->setPen(QPen(PelkColor::secondary(option.palette), 1));
        painter->setBrush(Qt::NoBrush);
    }
    painter->drawEllipse(dot);

    const QList<Button> all = buttons(option.rect, index);
    // The first button is the leftmost, so it bounds the name; a current row has none and its name
    // runs to the padding.
    const int right = all.isEmpty() ? option.rect.right() - padding : all.first().rect.left() - spacing;
    const int left = markerRect(option.rect).right() + 1 + spacing;
    const QFont font = PelkFont::mono(option.font, 13);
    painter->setFont(font);
    painter->setPen(PelkColor::primary(option.palette));
    const QRect text(left, option.rect.top(), std::max(0, right - left), option.rect.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    // Restored first, so the name's font and pen do not carry over into the buttons.
    painter->restore();
    paintButtons(painter, option, index);
}

} // namespace Pelk
