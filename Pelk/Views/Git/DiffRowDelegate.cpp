/*
 * Paints one diff line per row: background, focus frame, optional blame cell, optional line
 * numbers, then the text, each column pushing the next to the right. Sizes and content come from
 * the DiffRowsModel behind the index, so another kind of model gives blank rows. The width in
 * sizeHint() and the blame cell in blameRect(), which the tooltip tests against, must follow the
 * same column order and offsets as paint().
 */
#include "DiffRowDelegate.h"

#include "DiffRowsModel.h"
#include "DiffSheetParts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace Pelk {

namespace {

using Kind = ParsedDiffLine::Kind;

const DiffRowsModel *rowsOf(const QModelIndex &index)
{
    // Null when the index is invalid or belongs to another model, such as a proxy; callers check
    // for it.
    return qobject_cast<const DiffRowsModel *>(index.model());
}

QColor foreground(Kind kind, const QPalette &palette)
{
    switch (kind) {
    case Kind::hunkHeader: return DiffSheetParts::hunkHeaderText(palette);
    case Kind::fileHeader:
    case Kind::meta: return PelkColor::secondary(palette);
    default: return PelkColor::primary(palette);
    }
}

void paintBlame(QPainter *painter, const QRect &cell, const BlameLine *blame, const QStyleOptionViewItem &option)
{
    const QFont mono = PelkFont::mono(option.font, 10);
    painter->setFont(mono);
    if (!blame) {
        painter->setPen(PelkColor::tertiary(option.palette));
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("·"));
        return;
    }
    const QString sha = blame->sha.left(7);
    painter->setPen(PelkTokens::colour(PelkToken::accent, option.palette));
    painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, sha);
    // The author gets what the id leaves of the cell: in a cell 140 wide with an id 42 wide, it
    // starts at 46 and is cut to 94.
    const int shaWidth = QFontMetrics(mono).horizontalAdvance(sha) + 4;
    const QFont caption = PelkFont::caption2(option.font);
    painter->setFont(caption);
    painter->setPen(PelkColor::secondary(option.palette));
    const QRect author = cell.adjusted(shaWidth, 0, 0, 0);
    painter->drawText(author, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(caption).elidedText(blame->author, Qt::ElideRight, author.width()));
}

} // namespace

QRect DiffRowDelegate::blameRect(const QRect &row, const QModelIndex &index)
{
    const DiffRowsModel *model = rowsOf(index);
    // An empty rectangle contains no point, so helpEvent() finds no blame cell here.
    if (!model || !model->blameShown())
        return {};
    return QRect(row.left() + padding, row.top(), blameWidth, row.height());
}

QSize DiffRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DiffRowsModel *model = rowsOf(index);
    if (!model)
        return QSize(0, rowHeight);
    const int characterWidth = QFontMetrics(PelkFont::mono(option.font, 13)).horizontalAdvance(QLatin1Char('M'));
    // Measured from the model's longest text, not this row's, so rows get one common width.
    int width = padding + numbersWidth() + model->maxTextColumns() * characterWidth + padding;
    if (model->blameShown())
        width += blameWidth + spacing;
    return QSize(width, rowHeight);
}

void DiffRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DiffRowsModel *model = rowsOf(index);
    const ParsedDiffLine *line = model ? model->lineAt(index) : nullptr;
    if (!line)
        return; // a filler: transparent
    painter->save();
    const QRect row = option.rect;
    const QPalette &palette = option.palette;
    // An invalid colour means the kind has no background of its own, and what lies beneath stays
    // visible.
    if (const QColor fill = DiffSheetParts::rowBackground(line->kind, palette); fill.isValid())
        painter->fillRect(row, fill);
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active)) {
        painter->setPen(PelkColor::withAlpha(PelkColor::accent(palette), 0.6));
        // A one-pixel outline is drawn at the rectangle's right and bottom plus one, so it is
        // shrunk to stay inside the row.
        painter->drawRect(row.adjusted(0, 0, -1, -1));
    }

    int x = row.left() + padding;
    const QRect inner = row.adjusted(0, 1, 0, -1);
    if (model->blameShown()) {
        paintBlame(painter, QRect(x, inner.top(), blameWidth, inner.height()), model->blameFor(*line), option);
        x += blameWidth + spacing;
    }
    if (m_showsLineNumbers) {
        painter->setFont(PelkFont::mono(option.font, 10));
        painter->setPen(PelkColor::secondary(palette));
        for (const qint32 number : {line->oldNumber, line->newNumber}) {
            if (number >= 0)
                painter->drawText(QRect(x, inner.top(), numberWidth, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
                                  QString::number(number));
            // Advances for a missing (negative) number too; otherwise the text of lines that have
            // only one number would shift left.
            x += numberWidth + spacing;
        }
    }
    painter->setFont(PelkFont::mono(option.font, 13));
    painter->setPen(foreground(line->kind, palette));
    const QString text = index.data(Qt::DisplayRole).toString();
    // The width is held at zero when the columns before the text already fill a narrow row.
    painter->drawText(QRect(x, inner.top(), std::max(0, row.right() - x), inner.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

bool DiffRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    // For a tooltip, the pointer must be in the blame cell and the tip not empty. Everything else
    // falls through to hiding the tip on show, without calling the base class, so its own tooltip
    // handling does not run.
    if (event->type() == QEvent::ToolTip && blameRect(option.rect, index).contains(event->pos())) {
        const QString tip = index.data(DiffRowsModel::BlameToolTipRole).toString();
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace Pelk
