/*
 * Paints each row from the right edge inwards: the button, a fixed side column for size and time,
 * and the name and path in what is left. The button is only a picture, so editorEvent() works out
 * the same rectangle again to recognise clicks on it. A completed click goes out as a row number,
 * which holds only until the model next changes.
 */
#include "TrashHistoryDelegate.h"

#include "TrashHistoryModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace Pelk {

namespace {
constexpr int padding = 12;
constexpr int rowHeight = 44;
constexpr int buttonWidth = 76;
constexpr int sideColumn = 110;

QFont nameFont(const QFont &base)
{
    QFont font = PelkFont::body(base, 13);
    font.setWeight(QFont::Medium);
    return font;
}
} // namespace

// Shared by painting and hit testing, so the two cannot disagree. For a row at 0,0 of 700 by 44,
// right() is 699 and the centre y is 21: the button starts at 699 - 12 - 76 = 611 and 21 - 11 =
// 10.
QRect TrashHistoryDelegate::buttonRect(const QRect &row)
{
    return QRect(row.right() - padding - buttonWidth, row.center().y() - 11, buttonWidth, 22);
}

QSize TrashHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight);
}

void TrashHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view paints its rows with one painter, so the pens and fonts set here must not leak into
    // the next row.
    painter->save();
    const QRect row = option.rect;
    const QPalette &palette = option.palette;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, PelkColor::rowHover(palette));
    const QRect button = buttonRect(row);
    // In the 700 wide row the side column starts at 611 - 12 - 110 = 489, and the text runs from
    // 12 for 489 - 12 - 12 = 465 pixels.
    const QRect side(button.left() - padding - sideColumn, row.top(), sideColumn, row.height());
    const QRect text(row.left() + padding, row.top() + 4, side.left() - padding - row.left() - padding, row.height() - 8);

    painter->setPen(PelkColor::primary(palette));
    painter->setFont(nameFont(option.font));
    const QString name = index.data(TrashHistoryModel::NameRole).toString();
    // The font must be set before this, as the elision measures with the painter's current font.
    painter->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                      QFontMetrics(painter->font()).elidedText(name, Qt::ElideRight, text.width()));
    painter->setPen(PelkColor::secondary(palette));
    painter->setFont(PelkFont::monoMicro(option.font));
    const QString path = index.data(TrashHistoryModel::PathRole).toString();
    painter->drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(painter->font()).elidedText(path, Qt::ElideMiddle, text.width()));

    QFont caption = PelkFont::caption(option.font);
    caption.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    painter->setFont(caption);
    const QString size = index.data(TrashHistoryModel::SizeTextRole).toString();
    const QString time = index.data(TrashHistoryModel::TimeTextRole).toString();
    // A record without a size has its time centred alone instead of leaving an empty upper line.
    if (size.isEmpty()) {
        painter->drawText(side, Qt::AlignRight | Qt::AlignVCenter, time);
    } else {
        painter->drawText(side.adjusted(0, 4, 0, -side.height() / 2), Qt::AlignRight | Qt::AlignBottom, size);
        painter->drawText(side.adjusted(0, side.height() / 2 + 2, 0, 0), Qt::AlignRight | Qt::AlignTop, time);
    }

    QStyleOptionButton push;
    push.rect = button;
    push.text = tr("Recover");
    push.state = QStyle::State_Enabled | QStyle::State_Raised;
    push.palette = palette;
    push.fontMetrics = QFontMetrics(PelkFont::caption(option.font));
    const QWidget *widget = option.widget;
    // An option without a widget falls back to the application's style.
    QStyle *style = widget ? widget->style() : QApplication::style();
    painter->setFont(PelkFont::caption(option.font));
    style->drawControl(QStyle::CE_PushButton, &push, painter, widget);
    painter->restore();
}

bool TrashHistoryDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    // m_clicks lives across events, since a press and its release arrive in separate calls.
    const RowButtonClicks::Outcome outcome = m_clicks.follow(event, index, {buttonRect(option.rect)});
    if (outcome.clicked)
        Q_EMIT recoverClicked(index.row());
    return outcome.taken;
}

} // namespace Pelk
