#pragma once

#include "Models/Shortcuts/CommandID.h"
#include "Models/Shortcuts/KeyShortcut.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QKeyEvent;
class QWidget;

namespace Pelk {

class ShortcutStore;

// The commands of one window, each a QAction owned here and added to the window, so its key
// works anywhere in it. Menus, context menus, toolbars, views and the command palette all use
// these actions: one command, one action, one key.
//
// - Rebindable commands (CommandID) exist from the start, titled with their display name; their
//   key is the shortcut store's binding, and a rebinding in the store takes effect at once.
// - A binding without Ctrl, Alt or Meta (Space, a bare letter) is a typing key: the focused
//   control keeps it (a button presses on Space, a list searches by letters), so it is no key
//   of the window. The action still shows it; the views that offer the command answer it
//   where they have the focus (the file list's rows answer Quick Look's) through isBound().
// - Fixed commands are added by the code that offers them, with the key their description
//   gives, under a stable name ("selectAll"); their key never changes.
// - An action is disabled until something handles it; handle() connects the trigger to a
//   function for as long as its context object lives (the view or model that does the work).
class ActionRegistry : public QObject
{
    Q_OBJECT
public:
    // window: the widget whose keys the actions answer (the main window, or a view standing
    // alone in a test).
    explicit ActionRegistry(QWidget *window, ShortcutStore *shortcuts = nullptr);
    ~ActionRegistry() override;

    // The window's registry, if it has one (for views placed inside it).
    static ActionRegistry *of(const QWidget *widget);

    QAction *action(CommandID command) const;
    QAction *addFixed(const QString &name, const QString &text, const QKeySequence &key = {});
    QAction *fixed(const QString &name) const; // null when never added

    // Runs fn when the command is triggered, while context lives; enables the action. A later
    // handler of the same command replaces this one.
    void handle(CommandID command, QObject *context, std::function<void()> fn);
    void handle(const QString &fixedName, QObject *context, std::function<void()> fn);
    // Whether the command can act now (Duplicate with nothing selected cannot). An action is
    // enabled while it has a handler and is available; a new handler keeps the availability.
    void setAvailable(QAction *action, bool available);

    // Every action, rebindable commands first in declaration order, then the fixed ones in the
    // order they were added (what a command palette lists).
    QList<QAction *> actions() const;

    // The key a stored shortcut stands for here (Command is Ctrl, Option Alt, Control Meta).
    static QKeySequence keySequence(const KeyShortcut &shortcut);
    // Whether the event is the key the command is bound to now, in the window of widget (the
    // shortcut store's binding where the window has no registry).
    static bool isBound(const QWidget *widget, CommandID command, const QKeyEvent *event);
    // A key without Ctrl, Alt or Meta.
    static bool isTypingKey(const QKeySequence &key);
    // The title of the command that keeps key as its own, unchangeable one (a fixed command of
    // the windows, "Quit", "Transfer Queue"), if any: a rebindable command given that key too
    // would leave both without it (Qt runs neither of two actions on one key).
    static std::optional<QString> fixedHolder(const QKeySequence &key);

private:
    void applyBindings();
    void bindHandler(QAction *action, QObject *context, std::function<void()> fn);
    void applyEnabled(QAction *action);

    QPointer<QWidget> m_window;
    QPointer<ShortcutStore> m_shortcuts;
    QHash<CommandID, QAction *> m_commands;
    QList<QAction *> m_fixedOrder;
    QHash<QString, QAction *> m_fixed;
    struct Handler
    {
        QMetaObject::Connection triggered;
        QMetaObject::Connection contextGone;
    };
    QHash<QAction *, Handler> m_handlers;
    QSet<QAction *> m_unavailable;
};

} // namespace Pelk
