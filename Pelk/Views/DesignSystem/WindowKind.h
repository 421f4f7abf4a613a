#pragma once

class QWidget;

namespace Pelk {

// The kinds of top-level widget the application opens and places itself: main and settings
// windows, dialogs, sheets, drawers and tool windows. Menus, tooltips, popovers and splash
// screens are none of them: they place themselves beside what opened them and never hold the
// keyboard as a window does.
class WindowKind
{
public:
    // A window of one of those kinds (false for a widget inside a window).
    static bool isApplicationWindow(const QWidget *widget);
};

} // namespace Pelk
