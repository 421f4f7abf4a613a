#pragma once

class QWidget;

namespace Pelk {

class SheetState;

// Which window's SheetState a view reaches: a main window carries its own, and the widgets
// inside it find it through their window. The model knows nothing of windows; this is the
// view side of that link.
class SheetWindows
{
public:
    // The state of the window that holds widget, or SheetState::shared() outside every main
    // window.
    static SheetState &of(const QWidget *widget);
    // Makes state the one of window, so that of() finds it from the window's widgets.
    static void attachTo(QWidget *window, SheetState &state);
};

} // namespace Pelk
