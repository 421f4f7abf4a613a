/*
 * Draws a stash entry as a list row: its reference, a message of up to two lines and an optional
 * branch line on the left, and the buttons Apply, Pop and Drop on the right. buttons() places the
 * buttons from the right edge, and textRect() gives the text what remains. sizeHint() and paint()
 * both take their width from textRect() and add up the same line heights, so a change to one needs
 * the same change in the other.
 */
#include "StashRowDelegate.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QAbstractItemView>
#include <QPainter>

namespace Pelk {

namespace {
constexpr int padding = 10;
constexpr int verticalPadding = 4;
constexpr int lineGap = 2;
constexpr int buttonGap = 6;
constexpr int buttonHeight = 22;

struct Spec
{
    const char *title;
    const char *help;
};
// In the order of StashSheet::Action.
constexpr Spec specs[] = {{"Apply", "Restore changes without dropping the stash"},
                          {"Pop", "Restore changes and drop the stash"},
                          {"Drop", "Discard this stash entry"}};

// The message wraps by width, so the height depends on this value. The viewport's width is
// preferred, as the option's rectangle may not be laid out yet when a size is asked for; without a
// view the rectangle has to do.
int rowWidth(const QStyleOptionViewItem &option)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : option.rect.width();
}
} // namespace

QString StashRowDelegate::reference(int index)
{
    return QStringLiteral("stash@{") + QString::number(index) + QLatin1Char('}');
}

// The flag holds for the buttons of every row. It is read when buttons() runs, so the viewport is
// repainted to show the change.
void StashRowDelegate::setActionsEnabled(bool enabled)
{
    m_enabled = enabled;
    view()->viewport()->update();
}

// Works from right to left. QRect::right() is the last pixel inside, hence the + 1: in a row 400
// wide from 0, right starts at 399 - 10 = 389, and a button 50 wide covers 340 to 389. The next
// one ends at 333, leaving six pixels between them.
QList<RowButtonsDelegate::Button> StashRowDelegate::buttons(const QRect &row, const QModelIndex &) const
{
    const QFontMetrics metrics(PelkFont::caption(view()->font()));
    QList<Button> all;
    int right = row.right() - padding;
    for (int i = int(std::size(specs)) - 1; i >= 0; --i) {
        const QString title = QString::fromLatin1(specs[i].title);
        const int width = metrics.horizontalAdvance(title) + 20;
        Button button{QRect(right - width + 1, row.top() + verticalPadding + 2, width, buttonHeight), title, {},
                      QString::fromLatin1(specs[i].help), m_enabled, i == 2};
        // Prepending restores the order of specs, so the first button is the leftmost one, which
        // textRect() relies on.
        all.prepend(button);
        right -= width + buttonGap;
    }
    return all;
}

QRect StashRowDelegate::textRect(const QRect &row) const
{
    const QList<Button> all = buttons(row, {});
    const int right = all.first().rect.left() - 8;
    // With the leftmost button at 220 in a row starting at 0, right is 212 and the text is 202
    // wide, from 10 to 211. In a row too narrow for the buttons the width stops at 0 rather than
    // going negative.
    return QRect(row.left() + padding, row.top() + verticalPadding, std::max(0, right - row.left() - padding),
                 row.height() - 2 * verticalPadding);
}

QSize StashRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = rowWidth(option);
    // Only the width of this rectangle is used; the height of 100 is arbitrary.
    const QRect text = textRect(QRect(0, 0, width, 100));
    const QFont body = PelkFont::body(option.font);
    int height = QFontMetrics(PelkFont::mono(option.font)).height() + lineGap
                 + ListSheetParts::clampedLineCount(index.data(MessageRole).toString(), body, text.width(), 2)
                       * QFontMetrics(body).lineSpacing();
    if (!index.data(BranchRole).toString().isEmpty())
        height += lineGap + QFontMetrics(PelkFont::caption(option.font)).height();
    // The last 4 balance the 2 pixels by which paint() lowers the first line, with 2 more below.
    // Text 66 high gives 66 + 8 + 4 = 78; a very short text still gives 26 + 8 + 4 = 38, enough
    // for a button.
    return QSize(width, std::max(height, buttonHeight + 4) + 2 * verticalPadding + 4);
}

void StashRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    ListSheetParts::paintRowBackground(painter, option);
    const QRect text = textRect(option.rect);
    int top = text.top() + 2;

    const QFont mono = PelkFont::mono(option.font);
    painter->setFont(mono);
    painter->setPen(PelkTokens::colour(PelkToken::accent, option.palette));
    const int monoHeight = QFontMetrics(mono).height();
    painter->drawText(QRect(text.left(), top, text.width(), monoHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      reference(index.data(IndexRole).toInt()));
    top += monoHeight + lineGap;

    const QFont body = PelkFont::body(option.font);
    const QString message = index.data(MessageRole).toString();
    // Must use the same font, width and limit of two lines as sizeHint(), or the branch line would
    // not fit the height reserved for it.
    const int lines = ListSheetParts::clampedLineCount(message, body, text.width(), 2);
    painter->setPen(PelkColor::primary(option.palette));
    ListSheetParts::drawClampedText(painter, QRect(text.left(), top, text.width(), lines * QFontMetrics(body).lineSpacing()),
                                    message, body, 2);
    top += lines * QFontMetrics(body).lineSpacing() + lineGap;

    const QString branch = index.data(BranchRole).toString();
    if (!branch.isEmpty()) {
        const QFont caption = PelkFont::caption(option.font);
        painter->setFont(caption);
        painter->setPen(PelkColor::secondary(option.palette));
        painter->drawText(QRect(text.left(), top, text.width(), QFontMetrics(caption).height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          QFontMetrics(caption).elidedText(QStringLiteral("on ") + branch, Qt::ElideRight, text.width()));
    }
    // Restored first, so the buttons are not drawn with the font and pen left over from the text.
    painter->restore();
    paintButtons(painter, option, index);
}

} // namespace Pelk
