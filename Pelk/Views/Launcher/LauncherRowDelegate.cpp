#include "LauncherRowDelegate.h"

#include <QAbstractItemView>

#include "LauncherListModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/SymbolText.h"

#include <QPainter>
#include <QPainterPath>

namespace Pelk {

namespace {
constexpr int outerPadding = 8;
constexpr int innerPadding = 14;
constexpr int symbolSide = 22;
constexpr int gap = 12;
constexpr int rowSpacing = 2;

QFont weighted(QFont font, qreal pixelSize, QFont::Weight weight)
{
    font.setPixelSize(int(pixelSize));
    font.setWeight(weight);
    return font;
}
} // namespace

QSize LauncherRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // As wide as the list shows, also once its scroll bar takes room: never wider.
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    return QSize(view ? view->viewport()->width() : option.rect.width(), rowHeight + rowSpacing);
}

void LauncherRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPalette &palette = option.palette;
    const bool selected = index.data(LauncherListModel::SelectedRole).toBool();
    const QRect row = option.rect.adjusted(outerPadding, rowSpacing / 2, -outerPadding, -rowSpacing / 2);
    if (selected) {
        QPainterPath background;
        background.addRoundedRect(row, 8, 8);
        painter->fillPath(background, PelkColor::accent(palette));
    }
    const QColor white(Qt::white);
    const QColor primary = selected ? white : PelkColor::primary(palette);
    const QColor secondary = selected ? PelkColor::withAlpha(white, 0.85) : PelkColor::secondary(palette);
    const QRect inner = row.adjusted(innerPadding, 0, -innerPadding, 0);

    const QRectF symbol(inner.left(), inner.top() + (inner.height() - symbolSide) / 2.0, symbolSide, symbolSide);
    const QString iconName = index.data(LauncherListModel::IconRole).toString();
    const QColor symbolColour = selected ? white : PelkColor::accent(palette);
    if (const std::optional<PelkSymbol::Name> name = PelkSymbol::named(iconName))
        PelkSymbol::paint(painter, symbol.adjusted(2, 2, -2, -2), *name, symbolColour);
    else
        PelkSymbol::iconFor(iconName, symbolColour, symbolSide).paint(painter, symbol.toRect());

    int right = inner.right();
    const QString quick = index.data(LauncherListModel::QuickSelectRole).toString();
    if (!quick.isEmpty()) {
        const QFont font = PelkFont::monoMicro(option.font);
        const int width = QFontMetrics(font).horizontalAdvance(quick) + 1;
        painter->setFont(font);
        painter->setPen(secondary);
        painter->drawText(QRect(right - width, inner.top(), width, inner.height()), Qt::AlignRight | Qt::AlignVCenter, quick);
        right -= width + gap;
    }
    const QString badge = index.data(LauncherListModel::BadgeRole).toString();
    {
        const QFont font = weighted(option.font, 10, QFont::DemiBold);
        const QFontMetrics metrics(font);
        const QRect pill(right - metrics.horizontalAdvance(badge) - 12, inner.center().y() - metrics.height() / 2 - 2,
                         metrics.horizontalAdvance(badge) + 12, metrics.height() + 4);
        QPainterPath capsule;
        capsule.addRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        painter->fillPath(capsule, selected ? PelkColor::withAlpha(white, 0.18) : PelkColor::withAlpha(PelkColor::secondary(palette), 0.12));
        painter->setFont(font);
        painter->setPen(selected ? white : PelkColor::secondary(palette));
        painter->drawText(pill, Qt::AlignCenter, badge);
        right = pill.left() - 8;
    }

    const int left = int(symbol.right()) + gap;
    const int width = std::max(0, right - left);
    const QFont titleFont = weighted(option.font, 14, QFont::Medium);
    const QFont subtitleFont = weighted(option.font, 11, QFont::Normal);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QVariant subtitle = index.data(LauncherListModel::SubtitleRole);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = subtitle.isValid() ? QFontMetrics(subtitleFont).height() + 2 : 0;
    int top = inner.top() + (inner.height() - titleHeight - subtitleHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(primary);
    painter->drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, width));
    if (subtitle.isValid()) {
        top += titleHeight + 2;
        painter->setFont(subtitleFont);
        painter->setPen(secondary);
        // An AI row's "✨" is drawn, not taken from an emoji font a machine may lack.
        SymbolText::draw(painter, QRect(left, top, width, subtitleHeight), subtitle.toString(), Qt::ElideMiddle);
    }
    painter->restore();
}

} // namespace Pelk
