/*
 * Chooses the git badge of a file row, then measures, colours and paints it. GitRowBadge::of turns
 * a status entry into a kind, a status, a letter and sometimes a filter, and the functions of
 * GitBadgeStyle read only those fields. A non-empty filter outranks the status, both in the
 * tooltip and in the tint. size and paint share the same constants and the same cached letter
 * font, so the width a caller reserves is the width that gets painted.
 */
#include "GitBadgeStyle.h"

#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Git/GitBadge.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace Pelk {

namespace {
constexpr qreal dotSide = 5;
constexpr qreal dotToLetter = 3;
constexpr qreal horizontalPadding = 4;
constexpr qreal verticalPadding = 1;
constexpr qreal letterPixelSize = 10;
constexpr qreal tintOpacity = 0.15; // the badge's fill

// Painting asks for it two or three times on every lettered row, and a font made anew finds
// its font engine anew each time: the last one made is kept while the fonts it comes from stay.
QFont letterFont(const QFont &rowFont)
{
    // Kept per thread, so no lock is needed. The font is made again when the system's fixed font
    // or the row font's style strategy differs from the one it was last made with.
    thread_local std::optional<QFont> made;
    thread_local QFont madeFromFixed;
    thread_local QFont::StyleStrategy madeForStrategy = QFont::PreferDefault;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!made || fixed != madeFromFixed || rowFont.styleStrategy() != madeForStrategy) {
        made = PelkFont::monospacedBold(rowFont, letterPixelSize);
        madeFromFixed = fixed;
        madeForStrategy = rowFont.styleStrategy();
    }
    return *made;
}
} // namespace

GitRowBadge GitRowBadge::of(const std::optional<GitFileEntry> &entry, bool inRepo, bool isDirectory)
{
    GitRowBadge badge;
    if (entry) {
        const GitFileStatus shown = GitBadge::dominantStatus(*entry);
        // A status without a letter falls through to the filter test and then to the clean dot
        // rule.
        if (const auto letter = GitBadge::letter(shown)) {
            badge.kind = Kind::lettered;
            badge.status = shown;
            badge.letter = *letter;
            return badge;
        }
        // The status stays unmodified here, so readers must look at the filter first: by status
        // alone the tint would be transparent.
        if (!entry->unverifiedFilter.isEmpty()) {
            badge.kind = Kind::lettered;
            badge.letter = *GitBadge::letter(GitFileStatus::modified);
            badge.filter = entry->unverifiedFilter;
            return badge;
        }
    }
    // A folder gets no dot, so without a lettered status its kind stays none.
    if (inRepo && !isDirectory)
        badge.kind = Kind::cleanDot;
    return badge;
}

QString GitRowBadge::toolTip() const
{
    if (kind == Kind::none)
        return {};
    // Tested before the status, which a filter badge leaves at unmodified.
    if (!filter.isEmpty())
        return QStringLiteral("Git: possibly unchanged (read through the filter \u201C") + FileNameCodec::display(filter)
            + QStringLiteral("\u201D)");
    return QStringLiteral("Git: ") + GitFileStatusText::rawValue(status);
}

namespace GitBadgeStyle {

QColor colour(GitFileStatus status, const QPalette &palette)
{
    using S = PelkColor::System;
    switch (status) {
    case GitFileStatus::unmodified: return Qt::transparent;
    case GitFileStatus::modified: return PelkColor::system(S::yellow, palette);
    case GitFileStatus::added: return PelkColor::system(S::green, palette);
    case GitFileStatus::deleted: return PelkColor::system(S::red, palette);
    case GitFileStatus::renamed:
    case GitFileStatus::copied: return PelkColor::system(S::blue, palette);
    case GitFileStatus::untracked: return PelkColor::system(S::gray, palette);
    case GitFileStatus::ignored: return PelkColor::secondary(palette);
    case GitFileStatus::conflicted: return PelkColor::system(S::orange, palette);
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new status lacks a colour.
    return Qt::transparent;
}

QColor tintOf(const GitRowBadge &badge, const QPalette &palette)
{
    // A change only the filter could confirm is no claim: the neutral colour.
    return badge.filter.isEmpty() ? colour(badge.status, palette) : PelkColor::secondary(palette);
}

QSizeF size(const GitRowBadge &badge, const QFont &rowFont)
{
    switch (badge.kind) {
    case GitRowBadge::Kind::none: return {0, 0};
    // 5 + 2 * 4 = 13 wide and 5 high: the vertical padding belongs to lettered badges only.
    case GitRowBadge::Kind::cleanDot: return {dotSide + 2 * horizontalPadding, dotSide};
    case GitRowBadge::Kind::lettered: {
        const QFontMetricsF metrics(letterFont(rowFont));
        // With a letter 6 wide this is 5 + 3 + 6 + 8 = 22; a font height of 12 gives 12 + 2 = 14.
        const qreal width = dotSide + dotToLetter + metrics.horizontalAdvance(badge.letter) + 2 * horizontalPadding;
        return {width, std::max(dotSide, metrics.height()) + 2 * verticalPadding};
    }
    }
    return {0, 0};
}

QColor markColour(const GitRowBadge &badge, const QPalette &palette, const QColor &ground)
{
    const QColor tint = tintOf(badge, palette);
    // The tint is laid over the row's colour first, because the mark must stand out from the blend
    // the eye sees there, not from the bare row or the full tint.
    const QColor fill = PelkContrast::over(PelkColor::withAlpha(tint, tintOpacity), ground);
    return PelkContrast::legibleOn(tint, fill, PelkContrast::graphic);
}

void paint(QPainter *painter, const GitRowBadge &badge, qreal left, qreal centreY, const QFont &rowFont,
           const QPalette &palette, const QColor &ground)
{
    if (badge.kind == GitRowBadge::Kind::none)
        return;
    // Paired with a restore on both ways out below, so the row's own pen, brush and font survive
    // the badge.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    if (badge.kind == GitRowBadge::Kind::cleanDot) {
        painter->setBrush(PelkColor::withAlpha(PelkColor::secondary(palette), 0.35));
        // With left at 100 and centreY at 20 the dot fills 104 to 109 across and 17.5 to 22.5
        // down, inside the 13 that size reports.
        painter->drawEllipse(QRectF(left + horizontalPadding, centreY - dotSide / 2, dotSide, dotSide));
        painter->restore();
        return;
    }
    const QColor tint = tintOf(badge, palette);
    const QColor mark = markColour(badge, palette, ground);
    const QSizeF outer = size(badge, rowFont);
    const QRectF frame(left, centreY - outer.height() / 2, outer.width(), outer.height());
    // The fill is painted translucent and blends with what the row has already drawn, so `ground`
    // has to be that colour for the mark's contrast to hold.
    painter->setBrush(PelkColor::withAlpha(tint, tintOpacity));
    painter->drawRoundedRect(frame, 3, 3);
    painter->setBrush(mark);
    const qreal dotLeft = frame.left() + horizontalPadding;
    painter->drawEllipse(QRectF(dotLeft, centreY - dotSide / 2, dotSide, dotSide));
    // Set only after the frame and the dot, which would otherwise get an outline; text is drawn
    // with the pen, not the brush.
    painter->setPen(mark);
    painter->setFont(letterFont(rowFont));
    // What remains is exactly the letter's advance: for a badge 22 wide at left 0 it runs from 12
    // to 18.
    const QRectF letterRect(dotLeft + dotSide + dotToLetter, frame.top(), frame.right() - horizontalPadding - (dotLeft + dotSide + dotToLetter), frame.height());
    painter->drawText(letterRect, Qt::AlignLeft | Qt::AlignVCenter, badge.letter);
    painter->restore();
}

} // namespace GitBadgeStyle

} // namespace Pelk
