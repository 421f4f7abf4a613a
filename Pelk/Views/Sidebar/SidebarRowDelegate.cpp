#include "SidebarRowDelegate.h"

#include "SidebarList.h"

#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QPainter>

namespace Pelk {

namespace {
constexpr int symbolSide = 14;
constexpr int dotSide = 6;
constexpr int horizontalPadding = 4;
constexpr int spacing = 6;

// A symbol by its system name; a name without a drawing of its own shows as a folder.
void paintSymbol(QPainter *painter, const QRectF &square, const QString &name, const QColor &colour)
{
    PelkSymbol::paint(painter, square, PelkSymbol::named(name).value_or(PelkSymbol::Name::folder), colour);
}
} // namespace

SidebarRowDelegate::SidebarRowDelegate(SidebarList *list)
    : QStyledItemDelegate(list), m_list(list)
{
}

QColor SidebarRowDelegate::fill(const QPalette &palette, bool dropTarget, bool active, bool hovered)
{
    if (dropTarget)
        return PelkColor::withAlpha(PelkColor::accent(palette), 0.16);
    if (active)
        return PelkColor::withAlpha(PelkColor::accent(palette), 0.08);
    if (hovered)
        return PelkColor::withAlpha(PelkColor::primary(palette), 0.08);
    return Qt::transparent;
}

QString SidebarRowDelegate::stashTooltip(int count)
{
    return QString::number(count) + QStringLiteral(" stash") + (count == 1 ? QString() : QStringLiteral("es"));
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int line = QFontMetrics(PelkFont::body(option.font)).height();
    const bool twoLines = !index.data(SidebarRole::detail).toString().isEmpty()
                          || !index.data(SidebarRole::detailExtra).toString().isEmpty();
    const int detail = QFontMetrics(PelkFont::caption2(option.font)).height();
    return {120, 4 + line + (twoLines ? 1 + detail : 0) + 4};
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
    const bool active = index.data(SidebarRole::active).toBool();
    const bool hovered = enabled && option.state.testFlag(QStyle::State_MouseOver);
    const bool dropTarget = m_list->dropRow() == index.row();
    const QRect row = option.rect.adjusted(2, 1, -2, -1);
    const QColor background = fill(palette, dropTarget, active, hovered);
    if (background.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(background);
        painter->drawRoundedRect(row, 4, 4);
    }
    // The keyboard's row, while the list has the keys.
    if (m_list->hasFocus() && m_list->currentIndex() == index)
        FocusRing::paint(painter, QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), palette);

    int x = row.left() + horizontalPadding + index.data(SidebarRole::indent).toInt();
    if (index.data(SidebarRole::activeBar).toBool()) {
        if (active)
            painter->fillRect(QRect(x, row.top() + 1, 2, row.height() - 2), PelkColor::accent(palette));
        x += 2 + spacing;
    }
    const QColor primary = enabled ? PelkColor::primary(palette) : PelkColor::tertiary(palette);
    const QColor secondary = enabled ? PelkColor::secondary(palette) : PelkColor::tertiary(palette);
    const QColor tertiary = PelkColor::tertiary(palette);

    const QFont titleFont = PelkFont::body(option.font);
    const QFontMetrics titleMetrics(titleFont);
    const QString detail = index.data(SidebarRole::detail).toString();
    const QString extra = index.data(SidebarRole::detailExtra).toString();
    const bool twoLines = !detail.isEmpty() || !extra.isEmpty();
    const int titleTop = row.top() + 3;
    const QRect titleLine(x, titleTop, row.right() - x, titleMetrics.height());

    // The symbol, or a colour dot, centred on the title line.
    const QVariant swatch = index.data(SidebarRole::swatch);
    if (swatch.isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(swatch.value<QColor>());
        painter->drawEllipse(QRectF(x + 2, titleLine.center().y() - 4.5, 10, 10));
        x += symbolSide + spacing;
    } else if (const QString symbol = index.data(SidebarRole::symbol).toString(); !symbol.isEmpty()) {
        QColor tone = primary;
        switch (SidebarTone(index.data(SidebarRole::symbolTone).toInt())) {
        case SidebarTone::secondary: tone = secondary; break;
        case SidebarTone::accent: tone = PelkColor::accent(palette); break;
        case SidebarTone::error: tone = PelkColor::system(PelkColor::System::red, palette); break;
        case SidebarTone::primary: break;
        }
        paintSymbol(painter, QRectF(x, titleLine.center().y() - symbolSide / 2.0 + 0.5, symbolSide, symbolSide),
                              symbol, tone);
        x += symbolSide + spacing;
    }

    // Trailing badges, right to left.
    int right = row.right() - horizontalPadding;
    const int middle = twoLines ? row.center().y() : titleLine.center().y();
    if (hovered && index.data(SidebarRole::grip).toBool()) {
        // Three short bars, 8 wide and 12 high: the row can be dragged to another place.
        for (int bar = 0; bar < 3; ++bar)
            painter->fillRect(QRectF(right - 8, middle - 5 + bar * 4, 8, 1.5), tertiary);
        right -= 8 + 4;
    }
    if (const QString trailing = index.data(SidebarRole::trailingSymbol).toString(); !trailing.isEmpty()) {
        paintSymbol(painter, QRectF(right - 10, middle - 5, 10, 10), trailing, tertiary);
        right -= 10 + 4;
    }
    if (index.data(SidebarRole::dirty).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(PelkColor::system(PelkColor::System::orange, palette));
        painter->drawEllipse(QRectF(right - dotSide, middle - dotSide / 2.0, dotSide, dotSide));
        right -= dotSide + 4;
    }
    if (const int stashes = index.data(SidebarRole::stashCount).toInt(); stashes > 0) {
        const QFont mono = PelkFont::monoMicro(option.font);
        const QString count = QString::number(stashes);
        const int width = QFontMetrics(mono).horizontalAdvance(count);
        painter->setFont(mono);
        painter->setPen(tertiary);
        painter->drawText(QRect(right - width, middle - 8, width, 16), Qt::AlignVCenter | Qt::AlignRight, count);
        paintSymbol(painter, QRectF(right - width - 1 - 9, middle - 4.5, 9, 9), QStringLiteral("tray.full"), tertiary);
        right -= width + 1 + 9 + 4;
    }

    // Title, shortened in the middle, then the pin.
    const bool pinned = index.data(SidebarRole::pinned).toBool();
    const int pinRoom = pinned ? 4 + 9 : 0;
    const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                  std::max(0, right - x - pinRoom - 2));
    painter->setFont(titleFont);
    painter->setPen(primary);
    painter->drawText(QRect(x, titleTop, right - x, titleMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    if (pinned) {
        const int after = x + titleMetrics.horizontalAdvance(title) + 4;
        paintSymbol(painter, QRectF(after, titleLine.center().y() - 4.5, 9, 9), QStringLiteral("pin.fill"),
                              secondary);
    }

    if (twoLines) {
        const bool mono = index.data(SidebarRole::monoDetail).toBool();
        const QFont detailFont = mono ? PelkFont::monoMicro(option.font) : PelkFont::caption2(option.font);
        const QFontMetrics detailMetrics(detailFont);
        const int top = titleTop + titleMetrics.height() + 1;
        const int extraWidth = extra.isEmpty() ? 0 : detailMetrics.horizontalAdvance(extra) + 4;
        const QString shown = detailMetrics.elidedText(detail, mono ? Qt::ElideMiddle : Qt::ElideRight,
                                                       std::max(0, right - x - extraWidth));
        painter->setFont(detailFont);
        painter->setPen(secondary);
        painter->drawText(QRect(x, top, right - x, detailMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (!extra.isEmpty()) {
            const int extraX = x + detailMetrics.horizontalAdvance(shown) + (shown.isEmpty() ? 0 : 4);
            painter->setPen(tertiary);
            painter->drawText(QRect(extraX, top, right - extraX, detailMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              extra);
        }
    }
    painter->restore();
}

} // namespace Pelk
