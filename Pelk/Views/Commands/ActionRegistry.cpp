/*
 * Gives a window one QAction per command and keeps each action's key, handler and enabled state in
 * step. A registry publishes itself as a property on its window, which is how views inside that
 * window reach it through of(). Keys for rebindable commands flow from the shortcut store through
 * applyBindings(), while fixed ones arrive with addFixed(). Triggers reach the working code
 * through bindHandler(), and applyEnabled() derives the enabled state from two separate records,
 * handlers and availability.
 */
#include "ActionRegistry.h"

#include "FixedCommands.h"

#include "Models/Shortcuts/ShortcutStore.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace Pelk {

namespace {
constexpr const char *registryProperty = "pelkActionRegistry";
constexpr const char *commandProperty = "pelkCommand";

// The title of the fixed command of the table whose key is key.
std::optional<QString> fixedTableHolder(const QKeySequence &key)
{
    // Unbound commands come here from applyBindings() with an empty key, which must match no fixed
    // command.
    if (key.isEmpty())
        return std::nullopt;
    for (const FixedCommand command : FixedCommands::all()) {
        if (FixedCommands::keys(command).contains(key))
            return FixedCommands::title(command);
    }
    return std::nullopt;
}
} // namespace

// A null store selects the shared one. Every rebindable action exists once this returns, so
// action() has a result for each listed CommandID, but all are disabled until handle() is called.
ActionRegistry::ActionRegistry(QWidget *window, ShortcutStore *shortcuts)
    : QObject(window)
    , m_window(window)
    , m_shortcuts(shortcuts ? shortcuts : &ShortcutStore::shared())
{
    // Stored as a plain QObject pointer, the type of() reads back before its cast.
    window->setProperty(registryProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    for (CommandID command : allCases<CommandID>()) {
        auto *action = new QAction(menuTitle(command), this);
        action->setObjectName(rawValue(command));
        action->setProperty(commandProperty, rawValue(command));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        window->addAction(action);
        m_commands.insert(command, action);
    }
    // The signal reports only later changes, so the bindings already in the store need the direct
    // call that follows.
    connect(m_shortcuts, &ShortcutStore::bindingsChanged, this, &ActionRegistry::applyBindings);
    applyBindings();
}

// When the registry goes first, clearing the property keeps of() from returning a dangling
// pointer. When it goes as a child of a dying window, the guarded pointer is already null and
// there is nothing to clear.
ActionRegistry::~ActionRegistry()
{
    if (m_window)
        m_window->setProperty(registryProperty, QVariant());
}

// The lookup is on the top-level window of widget, so any depth of nesting works. A missing
// property gives a null object, and the cast passes that on as null.
ActionRegistry *ActionRegistry::of(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QVariant value = widget->window()->property(registryProperty);
    return qobject_cast<ActionRegistry *>(value.value<QObject *>());
}

QAction *ActionRegistry::action(CommandID command) const
{
    return m_commands.value(command);
}

QAction *ActionRegistry::addFixed(const QString &name, const QString &text, const QKeySequence &key)
{
    // A name already added returns its action unchanged: the text and key passed this time are
    // ignored.
    if (QAction *existing = m_fixed.value(name))
        return existing;
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(false);
    if (m_window)
        m_window->addAction(action);
    m_fixed.insert(name, action);
    m_fixedOrder.append(action);
    return action;
}

QAction *ActionRegistry::fixed(const QString &name) const
{
    return m_fixed.value(name);
}

void ActionRegistry::handle(CommandID command, QObject *context, std::function<void()> fn)
{
    bindHandler(action(command), context, std::move(fn));
}

void ActionRegistry::handle(const QString &fixedName, QObject *context, std::function<void()> fn)
{
    if (QAction *action = fixed(fixedName))
        bindHandler(action, context, std::move(fn));
}

void ActionRegistry::bindHandler(QAction *action, QObject *context, std::function<void()> fn)
{
    if (!action)
        return;
    // Both old connections must go before the new ones are made. Were contextGone left, the death
    // of the earlier context would remove the handler that replaced it. With no earlier handler,
    // take() gives empty connections and disconnecting them does nothing.
    Handler previous = m_handlers.take(action);
    QObject::disconnect(previous.triggered);
    QObject::disconnect(previous.contextGone);
    Handler handler;
    // With context as the receiver, Qt drops this connection by itself when context is destroyed.
    handler.triggered = connect(action, &QAction::triggered, context, [fn = std::move(fn)] { fn(); });
    // The work's owner going away leaves the command with nothing to do.
    handler.contextGone = connect(context, &QObject::destroyed, action, [this, action] {
        m_handlers.remove(action);
        applyEnabled(action);
    });
    m_handlers.insert(action, handler);
    applyEnabled(action);
}

void ActionRegistry::setAvailable(QAction *action, bool available)
{
    if (!action)
        return;
    // Kept apart from the handlers, so availability can be set before any handler exists and
    // survives a change of handler.
    if (available)
        m_unavailable.remove(action);
    else
        m_unavailable.insert(action);
    applyEnabled(action);
}

void ActionRegistry::applyEnabled(QAction *action)
{
    action->setEnabled(m_handlers.contains(action) && !m_unavailable.contains(action));
}

QList<QAction *> ActionRegistry::actions() const
{
    // The hash has no dependable order, so the list follows allCases() instead.
    QList<QAction *> all;
    for (CommandID command : allCases<CommandID>())
        all.append(m_commands.value(command));
    all.append(m_fixedOrder);
    return all;
}

// Gives an empty sequence unless the stored key is exactly one UTF-16 unit. For example, "k" with
// command and shift becomes ControlModifier | ShiftModifier with Key_K, that is Ctrl+Shift+K.
QKeySequence ActionRegistry::keySequence(const KeyShortcut &shortcut)
{
    if (shortcut.key.size() != 1)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (shortcut.modifiers.contains(Modifiers::command))
        modifiers |= Qt::ControlModifier;
    if (shortcut.modifiers.contains(Modifiers::shift))
        modifiers |= Qt::ShiftModifier;
    if (shortcut.modifiers.contains(Modifiers::option))
        modifiers |= Qt::AltModifier;
    if (shortcut.modifiers.contains(Modifiers::control))
        modifiers |= Qt::MetaModifier;
    // Qt's key codes of printable characters are their upper-case code points.
    const auto key = Qt::Key(shortcut.key.at(0).toUpper().unicode());
    return QKeySequence(QKeyCombination(modifiers, key));
}

// Only the first chord is looked at, and Shift does not count: Shift+A is a typing key, Ctrl+A is
// not. An empty sequence is none.
bool ActionRegistry::isTypingKey(const QKeySequence &key)
{
    if (key.isEmpty())
        return false;
    constexpr Qt::KeyboardModifiers commandKeys = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(key[0].keyboardModifiers() & commandKeys);
}

bool ActionRegistry::isBound(const QWidget *widget, CommandID command, const QKeyEvent *event)
{
    QKeySequence bound;
    if (const ActionRegistry *registry = of(widget)) {
        // The action's key is used, not the store's, because applyBindings() may have turned the
        // stored binding off.
        bound = registry->action(command)->shortcut();
    } else {
        const std::optional<KeyShortcut> binding = ShortcutStore::shared().binding(command);
        bound = binding ? keySequence(*binding) : QKeySequence();
    }
    if (bound.isEmpty() || event->key() == 0 || event->key() == Qt::Key_unknown)
        return false;
    // Keypad keys carry an extra modifier that no binding holds; without removing it, Ctrl+1 on
    // the keypad would not equal Ctrl+1.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return bound == QKeySequence(QKeyCombination(modifiers, Qt::Key(event->key())));
}

std::optional<QString> ActionRegistry::fixedHolder(const QKeySequence &key)
{
    if (key.isEmpty())
        return std::nullopt;
    // The table every window binds, also while no window is open.
    if (std::optional<QString> title = fixedTableHolder(key))
        return title;
    // And what a window's views add of their own.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        const ActionRegistry *registry = top->isWindow() ? of(top) : nullptr;
        if (!registry || registry->m_window != top)
            continue;
        for (const QAction *action : registry->m_fixedOrder) {
            if (action->shortcuts().contains(key))
                return action->text();
        }
    }
    return std::nullopt;
}

// Runs over all rebindable commands on each change in the store. An empty key is set too, since
// that is what clears a binding that was removed.
void ActionRegistry::applyBindings()
{
    for (auto it = m_commands.constBegin(); it != m_commands.constEnd(); ++it) {
        const std::optional<KeyShortcut> binding = m_shortcuts->binding(it.key());
        QKeySequence key = binding ? keySequence(*binding) : QKeySequence();
        // A stored binding on a fixed command's key (written before such keys were refused, or
        // by hand) stays off: shared, the key would run neither command.
        if (fixedTableHolder(key))
            key = QKeySequence();
        it.value()->setShortcut(key);
        // The window itself never holds the focus (its children do), so a typing key stays
        // with the focused control.
        it.value()->setShortcutContext(isTypingKey(key) ? Qt::WidgetShortcut : Qt::WindowShortcut);
    }
}

} // namespace Pelk
