#include "PaneState.h"

#include "TabState.h"
#include "Models/Preferences/PreferenceChoices.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/JsonFile.h"
#include "Platform/UserDefaults.h"

namespace Pelk {

namespace {

// The settings' Default View ("defaultView": "list", "columns" or "icons"; anything else is
// the list), where a pane that was never given a view of its own starts.
FileViewStyle defaultViewStyle()
{
    switch (fromRawValue<DefaultViewPref>(UserDefaults::standard().stringValue(QStringLiteral("defaultView")))
                .value_or(DefaultViewPref::list)) {
    case DefaultViewPref::columns:
        return FileViewStyle::columns;
    case DefaultViewPref::icons:
        return FileViewStyle::icons;
    case DefaultViewPref::list:
        break;
    }
    return FileViewStyle::list;
}

} // namespace

PaneState::PaneState(const QUrl &initial, const QUuid &id, bool isPinned, QObject *parent)
    : QObject(parent), m_id(id)
{
    auto *first = new TabState(initial, {}, this);
    m_tabs = {first};
    m_activeTabID = first->id();
    m_isPinned = isPinned;

    // A stored value is assigned again (and so stored again); a missing or unknown one
    // leaves the default view of the settings and writes nothing, so a pane never given a
    // view of its own follows that setting.
    UserDefaults &defaults = UserDefaults::standard();
    if (const auto style = fromRawValue<FileViewStyle>(defaults.stringValue(viewStyleKey(m_id))))
        setViewStyle(*style);
    else
        m_viewStyle = defaultViewStyle();
    if (const auto size = fromRawValue<IconGridSize>(defaults.stringValue(iconSizeKey(m_id))))
        setIconSize(*size);
}

QString PaneState::viewStyleKey(const QUuid &id)
{
    return JsonFile::uuidText(id) + QStringLiteral("-viewStyle");
}

QString PaneState::iconSizeKey(const QUuid &id)
{
    return JsonFile::uuidText(id) + QStringLiteral("-iconSize");
}

void PaneState::setActiveTabID(const QUuid &id)
{
    if (m_activeTabID == id)
        return;
    m_activeTabID = id;
    Q_EMIT activeTabIDChanged();
}

TabState *PaneState::activeTab() const
{
    const int index = indexOf(m_activeTabID);
    return index >= 0 ? m_tabs.at(index) : m_tabs.constFirst();
}

void PaneState::setPinned(bool pinned)
{
    if (m_isPinned == pinned)
        return;
    m_isPinned = pinned;
    Q_EMIT isPinnedChanged();
}

void PaneState::setViewStyle(FileViewStyle style)
{
    const bool changed = m_viewStyle != style;
    m_viewStyle = style;
    UserDefaults::standard().setString(viewStyleKey(m_id), rawValue(style));
    if (changed)
        Q_EMIT viewStyleChanged();
}

void PaneState::setIconSize(IconGridSize size)
{
    const bool changed = m_iconSize != size;
    m_iconSize = size;
    UserDefaults::standard().setString(iconSizeKey(m_id), rawValue(size));
    if (changed)
        Q_EMIT iconSizeChanged();
}

void PaneState::setWorkspaceRoot(const QUrl &root)
{
    if (m_workspaceRoot == root)
        return;
    m_workspaceRoot = root;
    Q_EMIT workspaceRootChanged();
}

TabState *PaneState::newTab(const QUrl &at)
{
    return appendTab(new TabState(at, {}, this));
}

TabState *PaneState::newRemoteTab(std::shared_ptr<RemoteSession> session, const QString &path)
{
    const QUrl start = session->url(path);
    return appendTab(new TabState(start, std::move(session), this));
}

TabState *PaneState::appendTab(TabState *tab)
{
    m_tabs.append(tab);
    Q_EMIT tabsChanged();
    setActiveTabID(tab->id());
    return tab;
}

void PaneState::closeTab(const QUuid &tabID)
{
    removeTab(tabID, false);
}

void PaneState::forceCloseTab(const QUuid &tabID)
{
    removeTab(tabID, true);
}

void PaneState::removeTab(const QUuid &tabID, bool evenPinned)
{
    if (m_tabs.size() <= 1)
        return;
    const int index = indexOf(tabID);
    if (index < 0 || (!evenPinned && m_tabs.at(index)->isPinned()))
        return;
    TabState *tab = m_tabs.takeAt(index);
    Q_EMIT tabsChanged();
    if (m_activeTabID == tabID)
        setActiveTabID(m_tabs.at(index > 0 ? index - 1 : 0)->id());
    // Views may still be delivering a signal of the tab; it goes once they are done.
    tab->deleteLater();
}

void PaneState::togglePinTab(const QUuid &tabID)
{
    const int index = indexOf(tabID);
    if (index >= 0)
        m_tabs.at(index)->setPinned(!m_tabs.at(index)->isPinned());
}

void PaneState::moveTab(int from, int to)
{
    if (from < 0 || to < 0 || from >= m_tabs.size() || to >= m_tabs.size() || from == to)
        return;
    m_tabs.move(from, to);
    Q_EMIT tabsChanged();
}

int PaneState::indexOf(const QUuid &tabID) const
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs.at(i)->id() == tabID)
            return i;
    }
    return -1;
}

} // namespace Pelk
