/*
 * Draws a hunk's row from left to right as a check box, a sign column and the text, over a
 * background chosen by the row's kind, and turns clicks and keys on the box into check state
 * changes. The delegate holds no state: it reads the state from the model and writes it back
 * through setData(). Painting and hit testing both take the box's place from checkRect(), so they
 * move together.
 */
#include "HunkLineDelegate.h"

#include "DiffSheetParts.h"
#include "HunkLinesModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace Pelk {

namespace {

constexpr int margin = 12;
constexpr int gap = 8;
constexpr int signWidth = 12;

using Kind = HunkLinesModel::Row::Kind;

// The row's kind as a diff line's, for its background.
ParsedDiffLine::Kind lineKind(Kind kind)
{
    switch (kind) {
    case Kind::addition: return ParsedDiffLine::Kind::addition;
    case Kind::deletion: return ParsedDiffLine::Kind::deletion;
    case Kind::header: return ParsedDiffLine::Kind::hunkHeader;
    case Kind::context: break;
    }
    return ParsedDiffLine::Kind::context;
}

} // namespace

QRect HunkLineDelegate::checkRect(const QRect &row)
{
    return QRect(row.left() + margin, row.top() + 1, checkSide, checkSide);
}

QSize HunkLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight);
}

void HunkLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect row = option.rect;
    const QPalette &palette = option.palette;
    const auto kind = Kind(index.data(HunkLinesModel::KindRole).toInt());
    // An invalid colour means the kind has no background of its own, and the view's shows through.
    if (const QColor fill = DiffSheetParts::rowBackground(lineKind(kind), palette); fill.isValid())
        painter->fillRect(row, fill);
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active)) {
        painter->setPen(PelkColor::withAlpha(PelkColor::accent(palette), 0.6));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so a row of
        // 100 by 20 is drawn as 99 by 19 to stay inside.
        painter->drawRect(row.adjusted(0, 0, -1, -1));
    }

    const QRect check = checkRect(row);
    const QVariant state = index.data(Qt::CheckStateRole);
    // Rows without a check state get no box, but the text below still starts after its place,
    // which keeps the columns aligned.
    if (state.isValid()) {
        QStyleOptionViewItem box(option);
        box.rect = check;
        // The state is built afresh, so the row's own focus or selection does not change how the
        // box looks.
        box.state = QStyle::State_Enabled | (state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }

    // QRect::right() is the last pixel inside the box, so + 1 steps just past it. The sign starts
    // 8 pixels on, and the text 12 + 8 = 20 pixels after the sign.
    int x = check.right() + 1 + gap;
    const QRect inner = row.adjusted(0, 1, 0, -1);
    painter->setFont(PelkFont::mono(option.font, 11));
    painter->setPen(PelkColor::secondary(palette));
    painter->drawText(QRect(x, inner.top(), signWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(HunkLinesModel::SignRole).toString());
    x += signWidth + gap;
    painter->setFont(PelkFont::mono(option.font, 13));
    painter->setPen(kind == Kind::header ? DiffSheetParts::hunkHeaderText(palette) : PelkColor::primary(palette));
    // A row too narrow for the text gives a width of 0, not a negative one.
    painter->drawText(QRect(x, inner.top(), std::max(0, row.right() - margin - x), inner.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

bool HunkLineDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (!(model->flags(index) & Qt::ItemIsUserCheckable))
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The area that takes clicks is 4 pixels wider on each side than the box and 1 pixel
        // taller above and below, so a near miss still counts.
        if (mouse->button() != Qt::LeftButton || !checkRect(option.rect).adjusted(-4, -1, 4, 1).contains(mouse->position().toPoint()))
            return false;
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press or double click only reports whether it hit the box; the change waits for the
        // release, so a click does not toggle twice.
        return checkRect(option.rect).adjusted(-4, -1, 4, 1).contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
    } else {
        return false;
    }
    // Any state other than Checked, a partial one included, becomes Checked. The model's answer is
    // returned, so a change it refuses counts as not handled.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace Pelk
