/*
 * Draws a row's buttons and turns mouse and key input on them into the pressed signal. Painting,
 * clicks, tooltips and keys all take their geometry from the virtual buttons(), so what is drawn
 * is also what reacts. Mouse events come through editorEvent() with the row's option; key events
 * are caught by a filter on the view and apply to its current row. The keyboard's position is a
 * row and a number kept together, and it is read through focusedButton().
 */
#include "RowButtonsDelegate.h"

#include "DiffSheetParts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

namespace Pelk {

RowButtonsDelegate::RowButtonsDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view)
{
    view->installEventFilter(this);
    view->setMouseTracking(true);
}

int RowButtonsDelegate::focusedButton() const
{
    // The stored number counts only while the current row is the one it was set on; on another row
    // the answer is 0.
    return m_view->currentIndex().isValid() && m_view->currentIndex() == m_focusedRow ? m_focused : 0;
}

void RowButtonsDelegate::setFocusedButton(int button)
{
    m_focusedRow = m_view->currentIndex();
    // Only the lower bound is enforced here. Callers that index a list also limit the number to
    // that row's last button.
    m_focused = std::max(0, button);
    m_view->viewport()->update();
}

QList<RowButtonsDelegate::Button> RowButtonsDelegate::buttonsAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // visualRect() is in viewport coordinates, the same as option.rect during painting.
    return buttons(m_view->visualRect(index), index);
}

bool RowButtonsDelegate::press(const QModelIndex &index, int button)
{
    const QList<Button> all = buttonsAt(index);
    if (button < 0 || button >= all.size() || !all.at(button).enabled)
        return false;
    Q_EMIT pressed(index, button, all.at(button).rect);
    return true;
}

void RowButtonsDelegate::paintButtons(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool keyboardRow = m_view->hasFocus() && m_view->currentIndex() == index;
    const QList<Button> all = buttons(option.rect, index);
    // A row may have fewer buttons than the stored number: 2 on a row of two becomes 1. With no
    // buttons this is -1 and the loop does not run.
    const int focused = std::min(focusedButton(), int(all.size()) - 1);
    for (int i = 0; i < all.size(); ++i) {
        const Button &button = all.at(i);
        // A copy for each button, so the red title does not spread to the next one.
        QStyleOptionViewItem look = option;
        if (button.destructive)
            look.palette.setColor(QPalette::ButtonText, DiffSheetParts::destructiveCaption(option.palette));
        ListSheetParts::paintRowButton(painter, look, button.rect, button.text, button.icon, button.enabled,
                                       keyboardRow && i == focused);
    }
}

bool RowButtonsDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const QList<Button> all = buttons(option.rect, index);
    // Same order as `all`, so the number in the outcome indexes both lists.
    QList<QRect> rects;
    for (const Button &button : all)
        rects << button.rect;
    const RowButtonClicks::Outcome outcome = m_clicks.follow(event, index, rects);
    if (outcome.clicked && all.at(*outcome.clicked).enabled)
        Q_EMIT pressed(index, *outcome.clicked, all.at(*outcome.clicked).rect);
    // Returned for a disabled button too, although no signal is sent for it.
    return outcome.taken;
}

bool RowButtonsDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    for (const Button &button : buttons(option.rect, index)) {
        // A button without help falls through to the row's own tooltip.
        if (button.rect.contains(event->pos()) && !button.help.isEmpty()) {
            QToolTip::showText(event->globalPos(), DiffSheetParts::plainToolTip(button.help), view, button.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool RowButtonsDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const QModelIndex current = m_view->currentIndex();
    const QList<Button> all = buttonsAt(current);
    // The keypad flag is ignored because the keypad's Enter carries it, as do the arrow keys on
    // macOS. Other modifiers leave the key to the view.
    if (all.isEmpty() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int focused = std::min(focusedButton(), int(all.size()) - 1);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The ring stops at the ends instead of wrapping: on the second of two buttons, Right
        // gives clamp(2, 0, 1) = 1. The key is consumed even then, so the view does not also act
        // on it.
        setFocusedButton(std::clamp(focused + (key->key() == Qt::Key_Right ? 1 : -1), 0, int(all.size()) - 1));
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The result is ignored: on a disabled button the key does nothing, and the view does not
        // see it either.
        press(current, focused);
        return true;
    default:
        return false;
    }
}

} // namespace Pelk
