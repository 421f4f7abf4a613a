/*
 * Gives a window two actions whose shortcuts come from the shared ShortcutStore, set once at
 * construction and again on each bindingsChanged, and whose triggers act on the active pane.
 */
#include "PaneKeyBindings.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Shortcuts/ShortcutStore.h"
#include "Platform/ChordText.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace Pelk {

namespace {
// A command without a binding gives an empty sequence, which removes the action's shortcut when it
// is set.
QKeySequence sequenceFor(CommandID command)
{
    const std::optional<KeyShortcut> shortcut = ShortcutStore::shared().binding(command);
    if (!shortcut)
        return {};
    return QKeySequence::fromString(ChordText::chord(shortcut->modifiers.rawValue, shortcut->key),
                                    QKeySequence::PortableText);
}
} // namespace

PaneKeyBindings::PaneKeyBindings(AppState *app, QWidget *window)
    : QObject(window)
    , m_app(app)
    , m_newTab(new QAction(displayName(CommandID::newTab), window))
    , m_closeTab(new QAction(displayName(CommandID::closeTab), window))
{
    for (QAction *action : {m_newTab, m_closeTab}) {
        action->setShortcutContext(Qt::WindowShortcut);
        // An action's shortcut works only once the action is added to a widget; being the window's
        // child is not enough.
        window->addAction(action);
    }
    connect(m_newTab, &QAction::triggered, this, [this] {
        // The active pane is looked up at each trigger, so the actions need no update when another
        // pane becomes active.
        PaneState *pane = m_app->activePane();
        pane->newTab(pane->activeTab()->url());
    });
    connect(m_closeTab, &QAction::triggered, this, [this] {
        PaneState *pane = m_app->activePane();
        pane->closeTab(pane->activeTabID());
    });
    connect(&ShortcutStore::shared(), &ShortcutStore::bindingsChanged, this, &PaneKeyBindings::applyShortcuts);
    applyShortcuts();
}

void PaneKeyBindings::applyShortcuts()
{
    m_newTab->setShortcut(sequenceFor(CommandID::newTab));
    m_closeTab->setShortcut(sequenceFor(CommandID::closeTab));
}

} // namespace Pelk
