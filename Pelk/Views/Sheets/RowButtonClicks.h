#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QRect>

#include <optional>

class QEvent;

namespace Pelk {

// Clicks on the buttons a row delegate draws, taken as a push button takes them: the left
// button pressed over a button and released over the same button of the same row. A press
// that began elsewhere never clicks, nor does the second press of a double click. Presses and
// releases over a button are the button's: the list neither selects nor drags for them.
class RowButtonClicks
{
public:
    struct Outcome
    {
        bool taken = false;         // the event was over one of the buttons
        std::optional<int> clicked; // the button whose click it completed, by its place in buttons
    };

    // Follows one of the delegate's mouse events on the row at index, whose buttons stand at
    // buttons (in the view's viewport).
    Outcome follow(const QEvent *event, const QModelIndex &index, const QList<QRect> &buttons);

private:
    QPersistentModelIndex m_row; // the row and button the left button went down on
    int m_button = -1;
};

} // namespace Pelk
