/*
 * Measures and paints a row of preview text, a detail line and a button, and signals copyClicked
 * when the button is clicked. Painting and hit testing share buttonRect, so clicks land where the
 * button is drawn. sizeHint and paint work out the preview's lines and spacing separately and must
 * stay in step, or rows get the wrong height.
 */
#include "ClipboardHistoryDelegate.h"

#include "ClipboardHistoryModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QAbstractItemView>
#include <QPainter>

namespace Pelk {

namespace {
constexpr int padding = 12;
constexpr int verticalPadding = 8;
constexpr int buttonWidth = 56;
constexpr int buttonHeight = 22;

QRect textRect(const QRect &row)
{
    // In a row 300 wide starting at 0 the button begins at 299 - 12 - 56 = 231, so the text begins
    // at 12 and is 231 - 12 - 12 = 207 wide.
    return QRect(row.left() + padding, row.top() + verticalPadding,
                 ClipboardHistoryDelegate::buttonRect(row).left() - padding - row.left() - padding, row.height() - 2 * verticalPadding);
}

int rowWidth(const QStyleOptionViewItem &option)
{
    // The row's height depends on how its text wraps, so measuring needs the width the row is
    // painted at, which the viewport gives.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : option.rect.width();
}
} // namespace

QRect ClipboardHistoryDelegate::buttonRect(const QRect &row)
{
    return QRect(row.right() - padding - buttonWidth, row.top() + verticalPadding - 2, buttonWidth, buttonHeight);
}

QSize ClipboardHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = rowWidth(option);
    const QFont body = PelkFont::body(option.font);
    // Only the width of this rectangle matters; its height of 100 is never used.
    const int lines = ListSheetParts::clampedLineCount(index.data(ClipboardHistoryModel::PreviewRole).toString(), body,
                                                       textRect(QRect(0, 0, width, 100)).width(), 2);
    const int height = 2 * verticalPadding + lines * QFontMetrics(body).lineSpacing() + 3
                       + QFontMetrics(PelkFont::caption(option.font)).height();
    // The floor is 22 + 2 * 8 = 38, which leaves room for the button beside a short text.
    return QSize(width, std::max(height, buttonHeight + 2 * verticalPadding));
}

void ClipboardHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    ListSheetParts::paintRowBackground(painter, option);
    const QRect text = textRect(option.rect);
    const QFont body = PelkFont::body(option.font);
    const QString preview = index.data(ClipboardHistoryModel::PreviewRole).toString();
    const int lines = ListSheetParts::clampedLineCount(preview, body, text.width(), 2);
    painter->setPen(PelkColor::primary(option.palette));
    ListSheetParts::drawClampedText(painter, text, preview, body, 2);

    const QFont caption = PelkFont::caption(option.font);
    painter->setFont(caption);
    painter->setPen(PelkColor::secondary(option.palette));
    // The detail line follows the lines really used, so it moves up under a one-line preview.
    const QRect second(text.left(), text.top() + lines * QFontMetrics(body).lineSpacing() + 3, text.width(),
                       QFontMetrics(caption).height());
    painter->drawText(second, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      QFontMetrics(caption).elidedText(index.data(ClipboardHistoryModel::DetailRole).toString(),
                                                       Qt::ElideRight, text.width()));
    ListSheetParts::paintRowButton(painter, option, buttonRect(option.rect), tr("Copy"));
    painter->restore();
}

bool ClipboardHistoryDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    const RowButtonClicks::Outcome outcome = m_clicks.follow(event, index, {buttonRect(option.rect)});
    if (outcome.clicked)
        Q_EMIT copyClicked(index.row());
    // True tells the view that the event was handled here.
    return outcome.taken;
}

} // namespace Pelk
