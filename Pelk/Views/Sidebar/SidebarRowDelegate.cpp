/*
 * Draws one sidebar row from the data roles its model item carries, and answers tooltips for the
 * small marks on it. The geometry function turns the roles into rectangles, and both paint and
 * helpEvent call it, so a mark's tooltip appears where the mark is drawn. The sizeHint function
 * repeats the same vertical measures and the same two-line test, so a change to one must be made
 * in the other. The row's looks come from the model and the style option, except for the drop
 * target and keyboard focus, which are asked of the list.
 */
#include "SidebarRowDelegate.h"

#include "SidebarList.h"

#include "Views/DesignSystem/FocusRing.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace Pelk {

namespace {
// Measures in pixels. The geometry function reserves a square of symbolSide and paint fills the
// same square, so both must keep using the one constant.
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

// The states are ranked, not blended: a drop target wins over the active row, which wins over
// hover. An active row under the pointer therefore keeps its accent tint, and a drop target gets
// twice its strength, 0.16 against 0.08.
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

// One gives "1 stash", and other counts take the plural, as in "3 stashes".
QString SidebarRowDelegate::stashTooltip(int count)
{
    return QString::number(count) + QStringLiteral(" stash") + (count == 1 ? QString() : QStringLiteral("es"));
}

// Where the parts of a row go: the title's start, the badges' places right to left, the pin
// after the shortened title. Painting and the marks' tooltips both read it.
SidebarRowDelegate::Geometry SidebarRowDelegate::geometry(const QStyleOptionViewItem &option, const QModelIndex &index,
                                                          bool hovered)
{
    Geometry g;
    // For an option rectangle 200 wide starting at 0, the row runs from 2 to 197, as QRect's right
    // edge is inclusive. Without indent, x starts at 6. The active bar moves it to 14 and a symbol
    // to 34, where the title begins.
    g.row = option.rect.adjusted(2, 1, -2, -1);
    int x = g.row.left() + horizontalPadding + index.data(SidebarRole::indent).toInt();
    // The room depends on the activeBar role, not on whether the row is active. Paint draws the
    // bar only for the active row, so titles stay in line as the mark moves.
    if (index.data(SidebarRole::activeBar).toBool()) {
        g.activeBar = QRect(x, g.row.top() + 1, 2, g.row.height() - 2);
        x += 2 + spacing;
    }
    const QFontMetrics titleMetrics(PelkFont::body(option.font));
    g.twoLines = !index.data(SidebarRole::detail).toString().isEmpty()
                 || !index.data(SidebarRole::detailExtra).toString().isEmpty();
    g.titleTop = g.row.top() + 3;
    // Taken before the symbol moves x on. The drawing uses this rectangle for its vertical centre,
    // while the title's left edge comes from g.x.
    g.titleLine = QRect(x, g.titleTop, g.row.right() - x, titleMetrics.height());
    if (index.data(SidebarRole::swatch).isValid() || !index.data(SidebarRole::symbol).toString().isEmpty()) {
        g.symbolX = x;
        x += symbolSide + spacing;
    }
    g.x = x;

    // Badges are placed from the right edge inwards, and an absent one takes no room. With right
    // at 193, a dirty dot covers 187 to 193 and leaves 183. A stash count 7 wide then starts at
    // 166 and leaves 162 as the limit for the title.
    int right = g.row.right() - horizontalPadding;
    // In a row with two lines the badges are centred on the whole row, otherwise on the title
    // line.
    g.middle = g.twoLines ? g.row.center().y() : g.titleLine.center().y();
    // The grip takes its 12 pixels only under the pointer, so a long title may be shortened
    // further while the row is hovered.
    if (hovered && index.data(SidebarRole::grip).toBool()) {
        g.grip = QRectF(right - 8, g.middle - 5, 8, 12);
        right -= 8 + 4;
    }
    if (!index.data(SidebarRole::trailingSymbol).toString().isEmpty()) {
        g.trailing = QRectF(right - 10, g.middle - 5, 10, 10);
        right -= 10 + 4;
    }
    if (index.data(SidebarRole::dirty).toBool()) {
        g.dirty = QRectF(right - dotSide, g.middle - dotSide / 2.0, dotSide, dotSide);
        right -= dotSide + 4;
    }
    // A count of zero gives no badge. The 9 pixels are for the tray symbol and 1 for the gap
    // before the number, which must be measured in the font paint uses for it.
    if (const int stashes = index.data(SidebarRole::stashCount).toInt(); stashes > 0) {
        const int width = QFontMetrics(PelkFont::monoMicro(option.font)).horizontalAdvance(QString::number(stashes));
        g.stash = QRectF(right - width - 1 - 9, g.middle - 8, width + 1 + 9, 16);
        right -= width + 1 + 9 + 4;
    }
    g.right = right;

    const bool pinned = index.data(SidebarRole::pinned).toBool();
    // The pin's 4 pixel gap and 9 pixel width are set aside before the title is shortened, so the
    // pin still fits after a long name. With right at 162 and x at 34, a pinned title gets 113
    // pixels. The lower limit of 0 covers rows too narrow for any title.
    const int pinRoom = pinned ? 4 + 9 : 0;
    g.title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                      std::max(0, right - x - pinRoom - 2));
    // Placed by the width of the shortened title, so the pin sits right behind the visible text
    // and not at the row's edge.
    if (pinned)
        g.pin = QRectF(x + titleMetrics.horizontalAdvance(g.title) + 4, g.titleLine.center().y() - 4.5, 9, 9);
    return g;
}

// Each mark says what it means where it is: the drag grip, the pin, the stash badge and the
// dirty dot have their own tooltips; elsewhere the row's own (if any) shows.
bool SidebarRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Rows that cannot be enabled under the pointer show no grip, hence the flag passed as the
    // hover state. The event's position and the option's rectangle are both in viewport
    // coordinates and can be compared directly.
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        // The pointer is on the row: its marks stand where a hovered row draws them.
        const Geometry g = geometry(option, index, index.flags().testFlag(Qt::ItemIsEnabled));
        const QPointF at = event->pos();
        // A little slack around marks a few pixels wide.
        const auto near = [&at](const QRectF &mark) { return !mark.isEmpty() && mark.adjusted(-2, -3, 2, 3).contains(at); };
        // The slack turns the 6 by 6 dirty dot into a 10 by 12 target. Neighbouring badges are 4
        // pixels apart, so their widened areas meet without overlapping. The grip is tested first,
        // then the pin, the stash badge and the dot.
        const QString mark = near(g.grip) ? gripTooltip() : markTooltip(index, near(g.pin), near(g.stash), near(g.dirty));
        if (!mark.isEmpty()) {
            // Given the row's rectangle, Qt hides the tip once the pointer leaves the row.
            // Returning true keeps the row's own tooltip from replacing it.
            QToolTip::showText(event->globalPos(), mark, view->viewport(), g.row);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QString SidebarRowDelegate::gripTooltip()
{
    return QStringLiteral("Drag to reorder");
}

// An empty result means that no mark was hit, and helpEvent then falls back to the row's own
// tooltip. The trailing symbol has no text here, so it falls back too.
QString SidebarRowDelegate::markTooltip(const QModelIndex &index, bool onPin, bool onStash, bool onDirty)
{
    if (onPin)
        return QStringLiteral("Manually pinned");
    if (onStash)
        return stashTooltip(index.data(SidebarRole::stashCount).toInt());
    if (onDirty)
        return QStringLiteral("Uncommitted changes");
    return {};
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int line = QFontMetrics(PelkFont::body(option.font)).height();
    const bool twoLines = !index.data(SidebarRole::detail).toString().isEmpty()
                          || !index.data(SidebarRole::detailExtra).toString().isEmpty();
    const int detail = QFontMetrics(PelkFont::caption2(option.font)).height();
    // The 4 at the top is the row's inset of 1 plus the 3 above the title in the geometry
    // function, and the 1 is the gap paint leaves before the second line. With a title line of 16
    // and a detail line of 13, a row is 24 high, or 38 with both lines.
    return {120, 4 + line + (twoLines ? 1 + detail : 0) + 4};
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for many rows, so the pens, brushes, fonts and render hint set
    // here must be undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
    const bool active = index.data(SidebarRole::active).toBool();
    // A disabled row never counts as hovered, so it gets neither the hover tint nor the grip.
    const bool hovered = enabled && option.state.testFlag(QStyle::State_MouseOver);
    const bool dropTarget = m_list->dropRow() == index.row();
    const Geometry g = geometry(option, index, hovered);
    const QRect row = g.row;
    const QColor background = fill(palette, dropTarget, active, hovered);
    if (background.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(background);
        painter->drawRoundedRect(row, 4, 4);
    }
    // The keyboard's row, while the list has the keys.
    if (m_list->hasFocus() && m_list->currentIndex() == index)
        FocusRing::paint(painter, QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), palette);

    if (active && !g.activeBar.isEmpty())
        painter->fillRect(g.activeBar, PelkColor::accent(palette));
    const QColor primary = enabled ? PelkColor::primary(palette) : PelkColor::tertiary(palette);
    const QColor secondary = enabled ? PelkColor::secondary(palette) : PelkColor::tertiary(palette);
    const QColor tertiary = PelkColor::tertiary(palette);

    const QFont titleFont = PelkFont::body(option.font);
    const QFontMetrics titleMetrics(titleFont);
    const QString detail = index.data(SidebarRole::detail).toString();
    const QString extra = index.data(SidebarRole::detailExtra).toString();
    const bool twoLines = g.twoLines;
    const int titleTop = g.titleTop;
    const QRect titleLine = g.titleLine;
    const int x = g.x;
    const int symbolX = g.symbolX;

    // The symbol, or a colour dot, centred on the title line.
    const QVariant swatch = index.data(SidebarRole::swatch);
    // The role being set is what counts, not the colour in it: a variant holding an invalid QColor
    // is itself valid. A swatch also takes precedence over a symbol. The dot is 10 wide and starts
    // 2 in, which centres it in the 14 pixel symbol square.
    if (swatch.isValid()) {
        // An invalid colour (a tag without one) is drawn in the secondary colour of the moment.
        const QColor dot = swatch.value<QColor>();
        painter->setPen(Qt::NoPen);
        painter->setBrush(dot.isValid() ? dot : secondary);
        painter->drawEllipse(QRectF(symbolX + 2, titleLine.center().y() - 4.5, 10, 10));
    } else if (const QString symbol = index.data(SidebarRole::symbol).toString(); !symbol.isEmpty()) {
        // Starting from primary covers the primary case and any number outside the listed tones.
        // On a disabled row, primary and secondary have already become tertiary.
        QColor tone = primary;
        switch (SidebarTone(index.data(SidebarRole::symbolTone).toInt())) {
        case SidebarTone::secondary: tone = secondary; break;
        case SidebarTone::accent: tone = PelkColor::accent(palette); break;
        case SidebarTone::error: tone = PelkColor::system(PelkColor::System::red, palette); break;
        case SidebarTone::primary: break;
        }
        paintSymbol(painter, QRectF(symbolX, titleLine.center().y() - symbolSide / 2.0 + 0.5, symbolSide, symbolSide),
                              symbol, tone);
    }

    // Trailing badges, right to left.
    const int right = g.right;
    const int middle = g.middle;
    if (!g.grip.isEmpty()) {
        // Three short bars, 8 wide and 12 high: the row can be dragged to another place.
        for (int bar = 0; bar < 3; ++bar)
            painter->fillRect(QRectF(g.grip.left(), middle - 5 + bar * 4, 8, 1.5), tertiary);
    }
    if (!g.trailing.isEmpty())
        paintSymbol(painter, g.trailing, index.data(SidebarRole::trailingSymbol).toString(), tertiary);
    if (!g.dirty.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(PelkColor::system(PelkColor::System::orange, palette));
        painter->drawEllipse(g.dirty);
    }
    if (!g.stash.isEmpty()) {
        const QFont mono = PelkFont::monoMicro(option.font);
        const QString count = QString::number(index.data(SidebarRole::stashCount).toInt());
        painter->setFont(mono);
        painter->setPen(tertiary);
        // The number takes what remains of the badge after the 9 pixel symbol and its 1 pixel gap,
        // which is exactly the text width measured in the geometry function.
        painter->drawText(QRectF(g.stash.left() + 9 + 1, middle - 8, g.stash.width() - 10, 16), Qt::AlignVCenter | Qt::AlignRight,
                          count);
        paintSymbol(painter, QRectF(g.stash.left(), middle - 4.5, 9, 9), QStringLiteral("tray.full"), tertiary);
    }

    // Title, shortened in the middle, then the pin.
    painter->setFont(titleFont);
    painter->setPen(primary);
    painter->drawText(QRect(x, titleTop, right - x, titleMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft, g.title);
    if (!g.pin.isEmpty())
        paintSymbol(painter, g.pin, QStringLiteral("pin.fill"), secondary);

    if (twoLines) {
        const bool mono = index.data(SidebarRole::monoDetail).toBool();
        const QFont detailFont = mono ? PelkFont::monoMicro(option.font) : PelkFont::caption2(option.font);
        const QFontMetrics detailMetrics(detailFont);
        const int top = titleTop + titleMetrics.height() + 1;
        // The extra text is kept whole and the detail gives way. With 128 pixels available and an
        // extra 20 wide, 24 are reserved and the detail is shortened to 104.
        const int extraWidth = extra.isEmpty() ? 0 : detailMetrics.horizontalAdvance(extra) + 4;
        const QString shown = detailMetrics.elidedText(detail, mono ? Qt::ElideMiddle : Qt::ElideRight,
                                                       std::max(0, right - x - extraWidth));
        painter->setFont(detailFont);
        painter->setPen(secondary);
        painter->drawText(QRect(x, top, right - x, detailMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (!extra.isEmpty()) {
            // The extra follows the detail as actually shown, so it moves left when the detail is
            // short. With no detail it starts at the title's edge, without the gap.
            const int extraX = x + detailMetrics.horizontalAdvance(shown) + (shown.isEmpty() ? 0 : 4);
            painter->setPen(tertiary);
            painter->drawText(QRect(extraX, top, right - extraX, detailMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              extra);
        }
    }
    painter->restore();
}

} // namespace Pelk
