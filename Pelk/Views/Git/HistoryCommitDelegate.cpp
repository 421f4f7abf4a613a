/*
 * Measures and paints a commit row from the option's font and palette and the model's roles,
 * keeping no state of its own. sizeHint() and paint() work out the line heights separately from
 * the same fonts and constants. A change of font, padding or gap in one must be made in the other,
 * or the second line no longer fits the row.
 */
#include "HistoryCommitDelegate.h"

#include "HistoryCommitsModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QPainter>

namespace Pelk {

namespace {

constexpr int padding = 8;
constexpr int lineGap = 2;
constexpr int itemGap = 6;

QFont shaFont(const QFont &base)
{
    return PelkFont::mono(base, 11);
}

QFont subjectFont(const QFont &base)
{
    return PelkFont::body(base, 12);
}

} // namespace

QSize HistoryCommitDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The two fonts may differ in height, so the taller one sets the first line.
    const int first = std::max(QFontMetrics(shaFont(option.font)).height(), QFontMetrics(subjectFont(option.font)).height());
    const int second = QFontMetrics(PelkFont::caption2(option.font)).height();
    return QSize(360, padding + first + lineGap + second + padding);
}

void HistoryCommitDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    ListSheetParts::paintRowBackground(painter, option);
    // The left edge gets 4 pixels more than the right: a row 360 wide leaves 360 - 12 - 8 = 340
    // for text.
    const QRect inner = option.rect.adjusted(padding + 4, padding, -padding, -padding);
    const QPalette &palette = option.palette;

    const QFont sha = shaFont(option.font);
    const QFont subject = subjectFont(option.font);
    const int firstHeight = std::max(QFontMetrics(sha).height(), QFontMetrics(subject).height());
    QRect line(inner.left(), inner.top(), inner.width(), firstHeight);
    const QString shortSha = index.data(HistoryCommitsModel::ShaRole).toString().left(8);
    painter->setFont(sha);
    painter->setPen(PelkColor::secondary(palette));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shortSha);
    // setLeft() keeps the right edge, so the width shrinks to what the hash leaves, and the
    // subject is cut to that.
    line.setLeft(line.left() + QFontMetrics(sha).horizontalAdvance(shortSha) + itemGap);
    painter->setFont(subject);
    painter->setPen(PelkColor::primary(palette));
    const QString text = QFontMetrics(subject).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, line.width());
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    const QFont small = PelkFont::caption2(option.font);
    const QFontMetrics smallMetrics(small);
    // QRect::bottom() is the last row of pixels inside the line, hence the + 1 before the gap.
    QRect details(inner.left(), line.bottom() + 1 + lineGap, inner.width(), smallMetrics.height());
    painter->setFont(small);
    painter->setPen(PelkColor::secondary(palette));
    const QString author = index.data(HistoryCommitsModel::AuthorRole).toString();
    const QString age = index.data(HistoryCommitsModel::AgeRole).toString();
    const QString joined = author + QString(itemGap / 3, QLatin1Char(' ')) + QStringLiteral("·")
        + QString(itemGap / 3, QLatin1Char(' ')) + age;
    // Cutting in the middle keeps the age at the end readable when the author's name is long.
    painter->drawText(details, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      smallMetrics.elidedText(joined, Qt::ElideMiddle, details.width()));
    painter->restore();
}

} // namespace Pelk
