#pragma once

#include "FileViewStyle.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace Pelk {

class RemoteSession;
class TabState;

// One pane of the window: its ordered tabs (never empty), the active one, a pin that keeps it
// from being closed or dropped, and its view style and icon size, which it stores in the user
// defaults under "<UPPER-CASE-UUID>-viewStyle" and "-iconSize" on every assignment and reads
// back when a pane with the same id is made. Only AppState makes panes. Main thread only.
class PaneState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("Models/AppState/TabState.h")
    Q_PROPERTY(QList<Pelk::TabState *> tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(QUuid activeTabID READ activeTabID WRITE setActiveTabID NOTIFY activeTabIDChanged)
    Q_PROPERTY(bool isPinned READ isPinned WRITE setPinned NOTIFY isPinnedChanged)
    Q_PROPERTY(Pelk::FileViewStyle viewStyle READ viewStyle WRITE setViewStyle NOTIFY viewStyleChanged)
    Q_PROPERTY(Pelk::IconGridSize iconSize READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)
    Q_PROPERTY(QUrl workspaceRoot READ workspaceRoot WRITE setWorkspaceRoot NOTIFY workspaceRootChanged)
public:
    PaneState(const QUrl &initial, const QUuid &id, bool isPinned, QObject *parent = nullptr);

    static QString viewStyleKey(const QUuid &id); // "<UPPER-CASE-UUID>-viewStyle"
    static QString iconSizeKey(const QUuid &id);  // "<UPPER-CASE-UUID>-iconSize"

    const QUuid &id() const { return m_id; }
    const QList<TabState *> &tabs() const { return m_tabs; }
    const QUuid &activeTabID() const { return m_activeTabID; }
    void setActiveTabID(const QUuid &id);
    // The tab named by activeTabID, else the first tab.
    TabState *activeTab() const;

    bool isPinned() const { return m_isPinned; }
    void setPinned(bool pinned);
    FileViewStyle viewStyle() const { return m_viewStyle; }
    void setViewStyle(FileViewStyle style); // stores the key even when unchanged
    IconGridSize iconSize() const { return m_iconSize; }
    void setIconSize(IconGridSize size); // stores the key even when unchanged
    // A folder pinned as the pane's root by the workspace-root commands; empty when none.
    const QUrl &workspaceRoot() const { return m_workspaceRoot; }
    void setWorkspaceRoot(const QUrl &root);

    // Appends a local tab and makes it active.
    TabState *newTab(const QUrl &at);
    // Appends a tab at the session's location for path holding the session, and makes it active.
    TabState *newRemoteTab(std::shared_ptr<RemoteSession> session, const QString &path = QStringLiteral("/"));
    // Closes a tab unless it is pinned or the last one; the one before it becomes active.
    void closeTab(const QUuid &tabID);
    // The same, pinned or not; never the last tab.
    void forceCloseTab(const QUuid &tabID);
    void togglePinTab(const QUuid &tabID);
    // Reorders the strip (a tab dragged from position from to position to).
    void moveTab(int from, int to);

Q_SIGNALS:
    void tabsChanged();
    void activeTabIDChanged();
    void isPinnedChanged();
    void viewStyleChanged();
    void iconSizeChanged();
    void workspaceRootChanged();

private:
    TabState *appendTab(TabState *tab);
    void removeTab(const QUuid &tabID, bool evenPinned);
    int indexOf(const QUuid &tabID) const;

    const QUuid m_id;
    QList<TabState *> m_tabs;
    QUuid m_activeTabID;
    bool m_isPinned = false;
    FileViewStyle m_viewStyle = FileViewStyle::list;
    IconGridSize m_iconSize = IconGridSize::medium;
    QUrl m_workspaceRoot;
};

} // namespace Pelk
