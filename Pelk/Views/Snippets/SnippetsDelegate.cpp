/*
 * Lays out, measures and paints a snippet row, and turns mouse events on its two buttons into
 * signals. The geometry hangs together from the right edge: the trash button is placed first, the
 * edit button is placed against it, and the text gets what is left. sizeHint(), paint() and
 * editorEvent() derive their rectangles from these same functions, so what is measured, drawn and
 * clicked agrees. A change to a constant or font in one of them has to hold for the others too.
 */
#include "SnippetsDelegate.h"

#include "SnippetsModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QAbstractItemView>
#include <QPainter>

namespace Pelk {

namespace {
constexpr int padding = 12;
constexpr int verticalPadding = 6;
constexpr int editWidth = 48;
constexpr int trashWidth = 30;
constexpr int buttonHeight = 22;
constexpr int buttonGap = 6;

QRect textRect(const QRect &row)
{
    // For a row at x 0 that is 400 wide, row.right() is 399, the trash button starts at 357 and
    // the edit button at 303, so the text ends before 291 and is 279 wide.
    const int right = SnippetsDelegate::editButtonRect(row).left() - padding;
    return QRect(row.left() + padding, row.top() + verticalPadding, right - row.left() - padding, row.height() - 2 * verticalPadding);
}

QFont triggerFont(const QFont &base)
{
    return PelkFont::mono(base);
}
} // namespace

QRect SnippetsDelegate::trashButtonRect(const QRect &row)
{
    return QRect(row.right() - padding - trashWidth, row.top() + verticalPadding, trashWidth, buttonHeight);
}

QRect SnippetsDelegate::editButtonRect(const QRect &row)
{
    return QRect(trashButtonRect(row).left() - buttonGap - editWidth, row.top() + verticalPadding, editWidth, buttonHeight);
}

QSize SnippetsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const QFont body = PelkFont::monoMicro(option.font);
    // The body wraps at the width that paint() will give it. Only the width of this made-up row
    // counts, so its height of 100 has no effect on the result.
    const int lines = ListSheetParts::clampedLineCount(index.data(SnippetsModel::BodyRole).toString(), body,
                                                       textRect(QRect(0, 0, width, 100)).width(), 2);
    const int height = 2 * verticalPadding + QFontMetrics(triggerFont(option.font)).height() + 2
                       + lines * QFontMetrics(body).lineSpacing();
    // A row with little text still has to hold the buttons, so it is never lower than 22 + 2 * 6 =
    // 34 pixels.
    return QSize(width, std::max(height, buttonHeight + 2 * verticalPadding));
}

void SnippetsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    ListSheetParts::paintRowBackground(painter, option);
    const QRect text = textRect(option.rect);
    const QFont trigger = triggerFont(option.font);
    const QFontMetrics triggerMetrics(trigger);
    const QString triggerText = triggerMetrics.elidedText(index.data(SnippetsModel::TriggerRole).toString(), Qt::ElideRight, text.width());
    painter->setFont(trigger);
    painter->setPen(PelkColor::accent(option.palette));
    painter->drawText(QRect(text.left(), text.top(), text.width(), triggerMetrics.height()),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, triggerText);
    const QString note = index.data(SnippetsModel::NoteRole).toString();
    // Measured from the elided trigger, so the note follows what is really drawn. A trigger that
    // fills the width leaves no room, and the note is then skipped.
    const int noteLeft = text.left() + triggerMetrics.horizontalAdvance(triggerText) + 6;
    if (!note.isEmpty() && noteLeft < text.right()) {
        const QFont caption = PelkFont::caption(option.font);
        const QFontMetrics captionMetrics(caption);
        painter->setFont(caption);
        painter->setPen(PelkColor::secondary(option.palette));
        // On the trigger's baseline.
        const int baseline = text.top() + triggerMetrics.ascent();
        painter->drawText(QPoint(noteLeft, baseline),
                          captionMetrics.elidedText(QString(note).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
                                                    text.right() - noteLeft));
    }
    painter->setPen(PelkColor::secondary(option.palette));
    // Takes off the same trigger height and 2 pixel gap that sizeHint() adds up.
    const QRect body(text.left(), text.top() + triggerMetrics.height() + 2, text.width(), text.height() - triggerMetrics.height() - 2);
    // The font and the limit of two lines must match those in sizeHint(), or the row height no
    // longer fits the text.
    ListSheetParts::drawClampedText(painter, body, index.data(SnippetsModel::BodyRole).toString(), PelkFont::monoMicro(option.font), 2);

    ListSheetParts::paintRowButton(painter, option, editButtonRect(option.rect), tr("Edit"));
    const QColor red = PelkColor::system(PelkColor::System::red, option.palette);
    ListSheetParts::paintRowButton(painter, option, trashButtonRect(option.rect), QString(), PelkSymbol::icon(PelkSymbol::Name::trash, red, 12));
    painter->restore();
}

bool SnippetsDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The outcome's number is the position in this list, so 0 is the edit button and 1 the trash
    // button. Reordering the list swaps the signals.
    const RowButtonClicks::Outcome outcome = m_clicks.follow(event, index, {editButtonRect(option.rect), trashButtonRect(option.rect)});
    if (outcome.clicked == 0)
        Q_EMIT editClicked(index.row());
    else if (outcome.clicked == 1)
        Q_EMIT trashClicked(index.row());
    return outcome.taken;
}

} // namespace Pelk
