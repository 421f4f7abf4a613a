#pragma once

#include <QString>

#include <functional>

class QMenu;
class QPoint;
class QWidget;

namespace Pelk {

// The context menu of a tab chip. The entries report intent only; the tab bar decides what
// each does. "Reopen Closed Tab" and "Move to New Window" are shown greyed out.
namespace TabContextMenu {

struct Actions
{
    std::function<void()> onClose;
    std::function<void()> onCloseOthers;
    std::function<void()> onCloseToRight;
    std::function<void()> onDuplicate;
    bool isPinned = false;
    std::function<void()> onTogglePin;
};

// A new menu with the entries, top to bottom: "Close Tab", "Close Other Tabs", "Close Tabs to
// the Right", a separator, "Reopen Closed Tab", "Unpin Tab" or "Pin Tab", a separator,
// "Duplicate Tab", "Move to New Window". The caller owns it.
QMenu *make(const Actions &actions, QWidget *parent);

} // namespace TabContextMenu

} // namespace Pelk
