/*
 * Gives plain widgets extra accessible actions, a role and a selected state without subclassing
 * them. set() hangs the description on the widget as a child object and points a dynamic property
 * at it. The factory registered with QAccessible finds that property when an interface is asked
 * for and builds one that reads the description; other objects get null, which leaves them to the
 * other factories.
 */
#include "AccessibleActions.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace Pelk::AccessibleActions {

namespace {

const char *const descriptionProperty = "pelkAccessibleActions";

// Kept as a child of the widget, so it goes with it.
class Holder : public QObject
{
public:
    Holder(Description description, QObject *parent) : QObject(parent), description(std::move(description)) {}
    Description description;
};

// Gives null for a null object, one without the property, or one whose property holds something
// else. Holder has no Q_OBJECT, so dynamic_cast does the check.
const Holder *holderOf(QObject *object)
{
    return dynamic_cast<Holder *>(object ? object->property(descriptionProperty).value<QObject *>() : nullptr);
}

class WidgetWithActions : public QAccessibleWidget
{
public:
    WidgetWithActions(QWidget *widget, const Holder *holder)
        : QAccessibleWidget(widget, holder->description.role == QAccessible::NoRole ? QAccessible::Client
                                                                                    : holder->description.role)
        , m_holder(holder)
    {
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        for (const Action &action : m_holder->description.actions)
            names << action.name;
        return names;
    }

    void doAction(const QString &name) override
    {
        // The widget's added actions are tried before the built-in ones, and the first of two
        // equal names wins. Each run must hold a function, since it is called unchecked.
        for (const Action &action : m_holder->description.actions) {
            if (action.name == name) {
                action.run();
                return;
            }
        }
        QAccessibleWidget::doAction(name);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // isSelected is called on each query, so the state is current without being stored;
        // without it the base state stays unchanged.
        if (m_holder->description.isSelected) {
            state.selectable = true;
            state.selected = m_holder->description.isSelected();
        }
        return state;
    }

private:
    const Holder *m_holder;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    const Holder *holder = holderOf(object);
    // The widget check is what makes the static_cast below valid.
    if (!holder || !object->isWidgetType())
        return nullptr;
    return new WidgetWithActions(static_cast<QWidget *>(object), holder);
}

} // namespace

void set(QWidget *widget, Description description)
{
    // A function-local static runs its initialiser once, so the factory is registered on the first
    // call however many widgets follow.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    auto *holder = new Holder(std::move(description), widget);
    widget->setProperty(descriptionProperty, QVariant::fromValue<QObject *>(holder));
    // While assistive technology listens, an interface may already stand for the widget (made
    // when a property of it was announced): it goes, so that the next one has the actions.
    if (QAccessible::isActive()) {
        // The property is already set here, so an interface made by this very query has the
        // actions and stays; only an older one of another class is deleted.
        QAccessibleInterface *known = QAccessible::queryAccessibleInterface(widget);
        if (known && !dynamic_cast<WidgetWithActions *>(known))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    }
}

} // namespace Pelk::AccessibleActions
