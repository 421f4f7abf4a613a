/*
 * Paints a blame row and reports its size. The column widths in the header are used in three
 * places that must agree: textLeft() adds them up for the width in sizeHint(), paint() steps
 * through them cell by cell, and hashRect() gives the area where helpEvent() shows a tooltip. The
 * row's data comes from BlameRowsModel's roles, while fonts and colours come from the view's
 * option.
 */
#include "BlameRowDelegate.h"

#include "BlameRowsModel.h"
#include "DiffSheetParts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace Pelk {

namespace {

// Also used for the line numbers.
QFont shaFont(const QFont &base)
{
    return PelkFont::mono(base, 10);
}

QFont textFont(const QFont &base)
{
    return PelkFont::mono(base, 13);
}

// The taller of the two fonts decides, and the 2 extra pixels are the one that paint() leaves free
// above and below the cells.
int rowHeight(const QFont &base)
{
    return std::max(QFontMetrics(textFont(base)).height(), QFontMetrics(PelkFont::caption(base)).height()) + 2;
}

// Where the line's text starts, from the row's left edge: 8 + 70 + 8 + 110 + 8 + 90 + 8 + 40 + 8 =
// 350.
int textLeft()
{
    using D = BlameRowDelegate;
    return D::padding + D::hashWidth + D::spacing + D::authorWidth + D::spacing + D::ageWidth + D::spacing + D::numberWidth
        + D::spacing;
}

} // namespace

QRect BlameRowDelegate::hashRect(const QRect &row)
{
    return QRect(row.left() + padding, row.top(), hashWidth, row.height());
}

QSize BlameRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast gives null for another model, such as a proxy, and the text column then counts as 0
    // wide.
    const auto *model = qobject_cast<const BlameRowsModel *>(index.model());
    const int characterWidth = QFontMetrics(textFont(option.font)).horizontalAdvance(QLatin1Char('M'));
    const int columns = model ? model->maxTextColumns() : 0;
    // With a widest line of 80 columns and 8 pixels a character, the width is 350 + 640 + 8 = 998.
    // The row's own text plays no part, so no row has to be measured.
    return QSize(textLeft() + columns * characterWidth + padding, rowHeight(option.font));
}

void BlameRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect row = option.rect;
    const QPalette &palette = option.palette;
    // Level 0 paints no band, and level 7 reaches an opacity of 0.035.
    const int tint = index.data(BlameRowsModel::TintRole).toInt();
    if (tint > 0)
        painter->fillRect(row, PelkColor::withAlpha(PelkColor::primary(palette), 0.005 * tint));
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active)) {
        painter->setPen(PelkColor::withAlpha(PelkColor::accent(palette), 0.6));
        // An outline drawn with a one-pixel pen extends one pixel past the rectangle's width and
        // height, so both shrink by 1 to stay inside the row.
        painter->drawRect(row.adjusted(0, 0, -1, -1));
    }
    const QRect inner = row.adjusted(0, 1, 0, -1);
    const auto cell = [&inner](int left, int width) { return QRect(left, inner.top(), width, inner.height()); };
    const auto drawCell = [painter](const QRect &rect, const QFont &font, const QColor &colour, const QString &text,
                                    Qt::Alignment alignment = Qt::AlignLeft) {
        painter->setFont(font);
        painter->setPen(colour);
        // Shortened to the cell, so a long author name ends in "…" before the age column.
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
        painter->drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };

    // x must take the same steps as textLeft(), or the text would no longer fit the width that
    // sizeHint() reports.
    int x = row.left() + padding;
    const QColor secondary = PelkColor::secondary(palette);
    drawCell(cell(x, hashWidth), shaFont(option.font), secondary, index.data(BlameRowsModel::ShortShaRole).toString());
    x += hashWidth + spacing;
    const QFont caption = PelkFont::caption(option.font);
    drawCell(cell(x, authorWidth), caption, secondary, index.data(BlameRowsModel::AuthorRole).toString());
    x += authorWidth + spacing;
    drawCell(cell(x, ageWidth), caption, secondary, index.data(BlameRowsModel::AgeRole).toString());
    x += ageWidth + spacing;
    drawCell(cell(x, numberWidth), shaFont(option.font), PelkColor::tertiary(palette),
             QString::number(index.data(BlameRowsModel::LineNumberRole).toInt()), Qt::AlignRight);
    x += numberWidth + spacing;
    painter->setFont(textFont(option.font));
    painter->setPen(PelkColor::primary(palette));
    // The line's text is not shortened, as the view can scroll sideways to its end. The max()
    // keeps the width from going negative in a very narrow row.
    painter->drawText(cell(x, std::max(0, row.right() - x)), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

bool BlameRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && hashRect(option.rect).contains(event->pos())) {
        const QString tip = index.data(BlameRowsModel::HashToolTipRole).toString();
        QToolTip::showText(event->globalPos(), DiffSheetParts::plainToolTip(tip), view);
        return true;
    }
    // Away from the hash column, a tip still showing from it is taken down.
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace Pelk
