/*
 * Keeps one set of signal connections on the active pane and its active tab, and swaps the whole
 * set when either changes. Pane signals lead back into follow(), and tab signals are passed on as
 * the tracker's own.
 */
#include "ActiveTabTracker.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"

namespace Pelk {

ActiveTabTracker::ActiveTabTracker(AppState *app, QObject *parent)
    : QObject(parent)
    , m_app(app)
{
    connect(app, &AppState::activePaneIDChanged, this, &ActiveTabTracker::follow);
    connect(app, &AppState::panesChanged, this, &ActiveTabTracker::follow);
    // Nobody can be connected yet, so this first activeTabChanged goes unheard; the toolbar reads
    // the state itself when it is built.
    follow();
}

void ActiveTabTracker::follow()
{
    PaneState *pane = m_app->activePane();
    TabState *tab = pane->activeTab();
    if (pane == m_pane && tab == m_tab)
        return;
    // Without this a tab left behind would still report its moves as the active tab's.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_pane = pane;
    m_tab = tab;
    m_connections << connect(pane, &PaneState::activeTabIDChanged, this, &ActiveTabTracker::follow)
                  << connect(pane, &PaneState::tabsChanged, this, &ActiveTabTracker::follow)
                  << connect(tab, &TabState::urlChanged, this, &ActiveTabTracker::locationChanged)
                  << connect(tab, &TabState::historyIndexChanged, this, &ActiveTabTracker::historyChanged)
                  << connect(tab, &TabState::historyChanged, this, &ActiveTabTracker::historyChanged);
    Q_EMIT activeTabChanged();
}

} // namespace Pelk
