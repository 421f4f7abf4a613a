/*
 * Paints a palette item as an optional category header above a row of symbol, title and right-hand
 * subtitle. sizeHint() and paint() read the same header role, so the height reserved matches what
 * is drawn. The subtitle is laid out before the title, which gets the width left over.
 */
#include "PaletteRowDelegate.h"

#include "PaletteListModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk {

namespace {
constexpr int sidePadding = 10;
constexpr int symbolColumn = 20;
constexpr int symbolSide = 14;
constexpr int gap = 8;

QFont headerFont(const QFont &base)
{
    QFont font = PelkFont::caption2(base);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

// The header takes the top of the item, so only the upper edge moves and the row keeps its own
// height.
QRect PaletteRowDelegate::rowRect(const QRect &itemRect, bool hasHeader)
{
    return hasHeader ? itemRect.adjusted(0, headerHeight, 0, 0) : itemRect;
}

QSize PaletteRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool header = index.data(PaletteListModel::HeaderRole).toBool();
    return QSize(option.rect.width(), rowHeight + (header ? headerHeight : 0));
}

void PaletteRowDelegate::paintHeader(QPainter *painter, const QRect &rect, const QString &category,
                                     const QStyleOptionViewItem &option)
{
    const QFont font = headerFont(option.font);
    const QString text = category.toUpper();
    const QFontMetrics metrics(font);
    // The width is measured with the header font and the upper-cased text, as the separator line
    // starts right after it.
    const QRect textRect(rect.left() + sidePadding, rect.top(), metrics.horizontalAdvance(text), rect.height());
    painter->setFont(font);
    painter->setPen(PelkColor::tertiary(option.palette));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    const int lineLeft = textRect.right() + gap;
    const int lineY = textRect.center().y() + 1;
    // In a narrow item the line would get a negative width; it is held at 0.
    painter->fillRect(QRect(lineLeft, lineY, std::max(0, rect.right() - sidePadding - lineLeft), 1),
                      PelkColor::withAlpha(PelkColor::separator(option.palette), 0.6));
}

void PaletteRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const bool header = index.data(PaletteListModel::HeaderRole).toBool();
    if (header) {
        paintHeader(painter, QRect(option.rect.left(), option.rect.top(), option.rect.width(), headerHeight),
                    index.data(PaletteListModel::CategoryRole).toString(), option);
    }
    // The highlight sits 4 pixels inside the item at each side. The offsets below take those 4
    // back, so the contents keep sidePadding from the item's own edge.
    const QRect row = rowRect(option.rect, header).adjusted(4, 1, -4, -1);
    if (index.data(PaletteListModel::HighlightedRole).toBool()) {
        QPainterPath background;
        background.addRoundedRect(row, 6, 6);
        painter->fillPath(background, PelkColor::rowSelected(option.palette));
    }

    // Centres the symbol in its column. For an item starting at x = 0 the row starts at 4, the
    // column at 10 and the symbol at 10 + (20 - 14) / 2 = 13.
    const QRectF symbol(row.left() + sidePadding - 4 + (symbolColumn - symbolSide) / 2.0,
                        row.top() + (row.height() - symbolSide) / 2.0, symbolSide, symbolSide);
    // An icon name that is not known falls back to the command symbol.
    const PelkSymbol::Name name =
        PelkSymbol::named(index.data(PaletteListModel::IconRole).toString()).value_or(PelkSymbol::Name::command);
    PelkSymbol::paint(painter, symbol, name, PelkColor::accent(option.palette));

    int right = row.right() - sidePadding + 4;
    const QVariant subtitle = index.data(PaletteListModel::SubtitleRole);
    if (subtitle.isValid()) {
        painter->setFont(PelkFont::monoMicro(option.font));
        const QFontMetrics metrics = painter->fontMetrics();
        const QString text = subtitle.toString();
        // At most half the row: in a row 300 wide, a text needing 200 gets 150 and is shortened in
        // the middle.
        const int width = std::min(metrics.horizontalAdvance(text) + 1, row.width() / 2);
        painter->setPen(PelkColor::secondary(option.palette));
        painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(text, Qt::ElideMiddle, width));
        right -= width + 2 * gap;
    }
    painter->setFont(PelkFont::body(option.font));
    // Taken anew after the font change, since the metrics above belong to the subtitle's font.
    const QFontMetrics metrics = painter->fontMetrics();
    const int left = row.left() + sidePadding - 4 + symbolColumn + gap;
    painter->setPen(PelkColor::primary(option.palette));
    painter->drawText(QRect(left, row.top(), std::max(0, right - left), row.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, std::max(0, right - left)));
    // Gives the painter back with the pen, font and render hint it came with.
    painter->restore();
}

} // namespace Pelk
