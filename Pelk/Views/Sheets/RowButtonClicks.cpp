/*
 * Recognises clicks on buttons that are only drawn, by remembering the row and button of the last
 * left press between calls and comparing them with the next release.
 */
#include "RowButtonClicks.h"

#include <QMouseEvent>

namespace Pelk {

RowButtonClicks::Outcome RowButtonClicks::follow(const QEvent *event, const QModelIndex &index, const QList<QRect> &buttons)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return {};
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    int over = -1;
    for (int i = 0; i < buttons.size() && mouse->button() == Qt::LeftButton; ++i) {
        if (buttons.at(i).contains(mouse->position().toPoint())) {
            over = i;
            break;
        }
    }
    // Any press, release or double click empties the memory first, so one press completes at most
    // one click.
    const QPersistentModelIndex pressedRow = std::exchange(m_row, QPersistentModelIndex());
    const int pressedButton = std::exchange(m_button, -1);
    if (type == QEvent::MouseButtonPress && over >= 0) {
        m_row = QPersistentModelIndex(index);
        m_button = over;
    }
    Outcome outcome;
    outcome.taken = over >= 0;
    // A row removed since the press leaves its persistent index invalid, which drops the click.
    if (type == QEvent::MouseButtonRelease && over >= 0 && over == pressedButton && pressedRow.isValid() && pressedRow == index)
        outcome.clicked = over;
    return outcome;
}

} // namespace Pelk
