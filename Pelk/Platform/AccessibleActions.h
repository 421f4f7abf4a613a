#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace Pelk {

// Named accessibility actions ("Activate pane", "Close tab") and a role for a widget, offered
// to assistive technology beside the actions its kind has. Set them once, when the widget is
// made; they live as long as the widget. Main thread only.
namespace AccessibleActions {

struct Action
{
    QString name;
    std::function<void()> run;
};

struct Description
{
    QAccessible::Role role = QAccessible::NoRole; // NoRole keeps the widget's own
    QList<Action> actions;
    std::function<bool()> isSelected; // the selected state, when the widget has one
};

void set(QWidget *widget, Description description);

} // namespace AccessibleActions

} // namespace Pelk
