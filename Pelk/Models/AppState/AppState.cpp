#include "AppState.h"

#include "PaneState.h"
#include "TabState.h"
#include "WindowDefaults.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/UserDefaults.h"

#include <QJsonArray>

#include <algorithm>

namespace Pelk {

namespace {
int clampedCount(int count)
{
    return std::clamp(count, 1, 4);
}
} // namespace

AppState::AppState(WindowStores stores, QObject *parent) : AppState(stores, Start::restored, parent) {}

AppState::AppState(WindowStores stores, Start start, QObject *parent)
    : QObject(parent), m_trashLog(&stores.trashLog), m_connections(&stores.connections)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QUrl firstLaunch = WindowDefaults::firstLaunchDefaultURL();
    if (start == Start::restored) {
        m_restoredPinnedPaneIDs = WindowDefaults::restoredPinnedPaneIDs();
        m_restoredPaneIDs = WindowDefaults::restoredPaneIDs();
    }
    // A further window takes the stored size too; the shell sizes it after the one it came
    // from. Only the first window comes back maximised.
    m_windowSize = WindowDefaults::restoredWindowSize().value_or(QSize());
    m_windowMaximized = start == Start::restored && WindowDefaults::restoredWindowMaximized();

    const QUuid storedFirst = m_restoredPaneIDs.isEmpty() ? QUuid() : m_restoredPaneIDs.constFirst();
    const QUuid firstID = storedFirst.isNull() ? QUuid::createUuid() : storedFirst;
    const QUrl firstURL = WindowDefaults::restoredPaneURL(0).value_or(firstLaunch);
    PaneState *first = restoredPane(0, firstURL, firstID);
    m_panes = {first};
    m_activePaneID = first->id();

    // The stored count is taken as it is (clamped), neither stored back nor applied by the
    // assignment rule; applying it below makes the further panes.
    m_paneCount = clampedCount(defaults.intValue(WindowDefaults::paneCountKey(), 0));
    const QJsonValue inspector = defaults.value(WindowDefaults::inspectorVisibleKey());
    m_inspectorVisible = inspector.isBool() && inspector.toBool();
    applyPaneCount(m_paneCount);
}

AppState::~AppState() = default;

void AppState::setWritesDefaults(bool writes)
{
    if (m_writesDefaults == writes)
        return;
    m_writesDefaults = writes;
    if (!writes)
        return;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInt(WindowDefaults::paneCountKey(), m_paneCount);
    defaults.setBool(WindowDefaults::inspectorVisibleKey(), m_inspectorVisible);
    persistPanePaths();
    persistPinnedPaneIDs();
    persistWindowFrame();
}

void AppState::setWindowSize(const QSize &size)
{
    if (!size.isValid() || size == m_windowSize)
        return;
    m_windowSize = size;
    persistWindowFrame();
}

void AppState::setWindowMaximized(bool maximized)
{
    if (maximized == m_windowMaximized)
        return;
    m_windowMaximized = maximized;
    persistWindowFrame();
}

void AppState::persistWindowFrame()
{
    if (!m_writesDefaults)
        return;
    UserDefaults &defaults = UserDefaults::standard();
    if (m_windowSize.isValid()) {
        defaults.setInt(WindowDefaults::windowWidthKey(), m_windowSize.width());
        defaults.setInt(WindowDefaults::windowHeightKey(), m_windowSize.height());
    }
    defaults.setBool(WindowDefaults::windowMaximizedKey(), m_windowMaximized);
}

void AppState::setActivePaneID(const QUuid &id)
{
    if (m_activePaneID == id)
        return;
    m_activePaneID = id;
    Q_EMIT activePaneIDChanged();
}

PaneState *AppState::activePane() const
{
    const int index = indexOfPane(m_activePaneID);
    return index >= 0 ? m_panes.at(index) : m_panes.constFirst();
}

PaneState *AppState::otherPane() const
{
    for (PaneState *pane : m_panes) {
        if (pane->id() != m_activePaneID)
            return pane;
    }
    return nullptr;
}

void AppState::setPaneCount(int count)
{
    const int clamped = clampedCount(count);
    if (m_paneCount != clamped) {
        m_paneCount = clamped;
        Q_EMIT paneCountChanged();
    }
    if (m_writesDefaults)
        UserDefaults::standard().setInt(WindowDefaults::paneCountKey(), clamped);
    applyPaneCount(clamped);
}

void AppState::addPane()
{
    if (m_paneCount < 4)
        setPaneCount(m_paneCount + 1);
}

void AppState::removePane()
{
    if (m_paneCount >= 2)
        setPaneCount(m_paneCount - 1);
}

void AppState::applyPaneCount(int count)
{
    const int target = clampedCount(count);
    bool changed = false;
    while (m_panes.size() < target) {
        const int index = int(m_panes.size());
        if (!m_stashedPanes.isEmpty())
            m_panes.append(m_stashedPanes.takeFirst());
        else
            m_panes.append(makePane(index));
        changed = true;
    }
    while (m_panes.size() > target) {
        int victim = -1;
        for (int i = int(m_panes.size()) - 1; i >= 0; --i) {
            if (!m_panes.at(i)->isPinned()) {
                victim = i;
                break;
            }
        }
        if (victim < 0)
            break; // pinned panes are never dropped
        m_stashedPanes.prepend(m_panes.takeAt(victim));
        changed = true;
    }
    if (changed)
        Q_EMIT panesChanged();
    if (indexOfPane(m_activePaneID) < 0)
        setActivePaneID(m_panes.constFirst()->id());
    persistPanePaths();
}

// A new pane at index: its stored folder or a default one, and the id the pane at that place
// had in the last run (so its pin and view style come back), unless another pane has it.
PaneState *AppState::makePane(int index)
{
    const QUrl url = WindowDefaults::restoredPaneURL(index).value_or(WindowDefaults::defaultURL(index, activeTabURLs()));
    QUuid id;
    if (index < m_restoredPaneIDs.size()) {
        const QUuid stored = m_restoredPaneIDs.at(index);
        const auto holds = [&stored](const PaneState *pane) { return pane->id() == stored; };
        if (!stored.isNull() && std::none_of(m_panes.begin(), m_panes.end(), holds)
            && std::none_of(m_stashedPanes.begin(), m_stashedPanes.end(), holds)) {
            id = stored;
        }
    }
    if (id.isNull())
        id = QUuid::createUuid();
    return restoredPane(index, url, id);
}

// A pane opening url; the pane that had this place and id in the last run also gets back the
// tabs it had. Its changes of tabs are stored from then on (not before: the stored folders of
// the panes still to be made are read after it).
PaneState *AppState::restoredPane(int index, const QUrl &url, const QUuid &id)
{
    const bool samePane = index < m_restoredPaneIDs.size() && m_restoredPaneIDs.at(index) == id;
    const std::optional<WindowDefaults::PaneTabs> tabs = samePane ? WindowDefaults::restoredPaneTabs(index, url) : std::nullopt;
    auto *pane = new PaneState(tabs ? tabs->folders.constFirst() : url, id, m_restoredPinnedPaneIDs.contains(id), this);
    if (tabs && tabs->folders.size() > 1) {
        for (qsizetype i = 1; i < tabs->folders.size(); ++i)
            pane->newTab(tabs->folders.at(i));
        pane->setActiveTabID(pane->tabs().at(tabs->activeIndex)->id());
    }
    connect(pane, &PaneState::tabsChanged, this, &AppState::persistPanePaths);
    connect(pane, &PaneState::activeTabIDChanged, this, &AppState::persistPanePaths);
    return pane;
}

void AppState::closePane(const QUuid &paneID)
{
    if (m_panes.size() <= 1)
        return;
    const int index = indexOfPane(paneID);
    if (index < 0 || m_panes.at(index)->isPinned())
        return;
    m_stashedPanes.prepend(m_panes.takeAt(index));
    Q_EMIT panesChanged();
    if (m_activePaneID == paneID)
        setActivePaneID(m_panes.constFirst()->id());
    const int count = clampedCount(int(m_panes.size()));
    if (m_paneCount != count)
        setPaneCount(count); // stores the pane folders itself
    else
        persistPanePaths();
}

void AppState::cycleActivePane(bool forward)
{
    const int n = int(m_panes.size());
    if (n <= 1)
        return;
    const int i = indexOfPane(m_activePaneID);
    if (i < 0)
        return;
    setActivePaneID(m_panes.at(forward ? (i + 1) % n : (i + n - 1) % n)->id());
}

void AppState::swapPanes(const QUuid &a, const QUuid &b)
{
    if (a == b)
        return;
    const int i = indexOfPane(a);
    const int j = indexOfPane(b);
    if (i < 0 || j < 0)
        return;
    m_panes.swapItemsAt(i, j);
    Q_EMIT panesChanged();
    persistPanePaths();
}

void AppState::togglePin(const QUuid &paneID)
{
    const int index = indexOfPane(paneID);
    if (index >= 0)
        m_panes.at(index)->setPinned(!m_panes.at(index)->isPinned());
    persistPinnedPaneIDs();
}

void AppState::persistPanePaths()
{
    if (!m_writesDefaults)
        return;
    QStringList pieces;
    QList<QUuid> ids;
    QJsonArray tabs;
    for (const PaneState *pane : std::as_const(m_panes)) {
        pieces << WindowDefaults::panePiece(pane->activeTab()->url());
        ids << pane->id();
        QStringList tabPieces;
        for (const TabState *tab : pane->tabs())
            tabPieces << WindowDefaults::panePiece(tab->url());
        tabs.append(WindowDefaults::paneTabsEntry(tabPieces, int(pane->tabs().indexOf(pane->activeTab()))));
    }
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setString(WindowDefaults::lastPanePathsKey(), WindowDefaults::encodePanePaths(pieces));
    defaults.setString(WindowDefaults::paneIDsKey(), WindowDefaults::joinIDs(ids));
    defaults.setValue(WindowDefaults::paneTabsKey(), tabs);
}

void AppState::persistPinnedPaneIDs()
{
    if (!m_writesDefaults)
        return;
    QList<QUuid> pinned;
    for (const PaneState *pane : std::as_const(m_panes)) {
        if (pane->isPinned())
            pinned << pane->id();
    }
    UserDefaults::standard().setString(WindowDefaults::pinnedPaneIDsKey(), WindowDefaults::joinIDs(pinned));
}

void AppState::setCommandPaletteVisible(bool visible)
{
    if (m_commandPaletteVisible == visible)
        return;
    m_commandPaletteVisible = visible;
    Q_EMIT commandPaletteVisibleChanged();
}

void AppState::setInspectorVisible(bool visible)
{
    const bool changed = m_inspectorVisible != visible;
    m_inspectorVisible = visible;
    if (m_writesDefaults)
        UserDefaults::standard().setBool(WindowDefaults::inspectorVisibleKey(), visible);
    if (changed)
        Q_EMIT inspectorVisibleChanged();
}

void AppState::setSelectedURLs(const QSet<QUrl> &urls)
{
    if (m_selectedURLs == urls)
        return;
    m_selectedURLs = urls;
    Q_EMIT selectedURLsChanged();
}

QList<QUrl> AppState::selectionOrActive() const
{
    if (m_selectedURLs.isEmpty())
        return {activePane()->activeTab()->url()};
    QList<QUrl> urls(m_selectedURLs.cbegin(), m_selectedURLs.cend());
    // QUrl's own order compares the parts it holds, with no text made per comparison: a
    // selection of a whole large folder sorts at once.
    std::sort(urls.begin(), urls.end());
    return urls;
}

int AppState::indexOfPane(const QUuid &paneID) const
{
    for (int i = 0; i < m_panes.size(); ++i) {
        if (m_panes.at(i)->id() == paneID)
            return i;
    }
    return -1;
}

QList<QUrl> AppState::activeTabURLs() const
{
    QList<QUrl> urls;
    for (const PaneState *pane : m_panes)
        urls << pane->activeTab()->url();
    return urls;
}

} // namespace Pelk
