/*
 * Applies drops of tabs, panes and SSH hosts, and the bulk tab closes, to the panes of one window.
 * Payloads hold only ids, a URL or an alias, so each operation first looks these up in the current
 * state and changes nothing when the lookup fails, except that a tab from an unknown pane may
 * still open by its URL. Tabs are then added, moved and closed through PaneState, whose own close
 * rules decide whether a tab really goes.
 */
#include "PaneOperations.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/SSHHostOpening.h"
#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"

#include <algorithm>

namespace Pelk::PaneOperations {

namespace {

// Null when no pane of this app has the id, which moveTab() takes to mean that the drag began
// elsewhere.
PaneState *paneWithID(const AppState &app, const QUuid &id)
{
    for (PaneState *pane : app.panes()) {
        if (pane->id() == id)
            return pane;
    }
    return nullptr;
}

int indexOfTab(const PaneState &pane, const QUuid &tabID)
{
    const QList<TabState *> &tabs = pane.tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i)->id() == tabID)
            return i;
    }
    return -1;
}

// A new tab at url in target, at index when one is given (clamped), made active.
void addTab(PaneState &target, const QUrl &url, std::optional<int> index)
{
    target.newTab(url);
    if (!index)
        return;
    // Relies on newTab() appending. With three tabs and index 1, the new tab is at 3 and moves to
    // 1; an index of 9 is clamped to 3, the end.
    const int last = int(target.tabs().size()) - 1;
    target.moveTab(last, std::clamp(*index, 0, last));
}

void reorder(PaneState &pane, int from, std::optional<int> index)
{
    if (!index)
        return;
    const int count = int(pane.tabs().size());
    // The index counts positions before the move. Among four tabs, dragging tab 0 onto chip 2
    // gives 1, just before that chip; dragging tab 3 onto chip 1 stays 1. The free end, 4, becomes
    // 3.
    int to = std::clamp(*index, 0, count);
    if (from < to)
        --to; // the tab's own place is gone once it is taken out
    pane.moveTab(from, to);
}

void closeAll(PaneState &pane, const QList<QUuid> &ids)
{
    // Works by id because positions shift with each tab that closes.
    for (const QUuid &id : ids)
        pane.closeTab(id);
}

} // namespace

bool isOpenableForeignLocation(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        // A file URL naming another host would open as a different local path.
        const QString host = url.host();
        return (host.isEmpty() || host == QLatin1String("localhost")) && url.isLocalFile() && !FileNameCodec::localPath(url).isEmpty();
    }
    // "pelk-" itself has five characters, so something must follow it.
    return scheme.startsWith(QLatin1String("pelk-")) && scheme.size() > 5;
}

void moveTab(AppState &app, PaneState &target, const TabPayload &payload, std::optional<int> index)
{
    PaneState *source = paneWithID(app, payload.paneID);
    if (!source) {
        // Another window's (or process's) tab: only its location can come, and only when it
        // is one this application opens itself.
        if (!isOpenableForeignLocation(payload.url))
            return;
        addTab(target, payload.url, index);
        app.setActivePaneID(target.id());
        return;
    }
    const int from = indexOfTab(*source, payload.id);
    if (from < 0)
        return;
    if (source == &target) {
        reorder(target, from, index);
        return;
    }
    // Read from the live tab, since the payload's URL dates from the start of the drag and the tab
    // may have moved on. It is copied here because the tab is closed further down.
    const QUrl location = source->tabs().at(from)->url();
    addTab(target, location, index);
    // The replacement has to exist before the close: a pane keeps at least one tab, so closing its
    // only one would leave the dragged tab in both panes.
    if (source->tabs().size() == 1)
        source->newTab(FileNameCodec::fileUrl(Paths::homeDir()));
    source->closeTab(payload.id);
    app.setActivePaneID(target.id());
}

bool swapPanes(AppState &app, const PaneState &target, const PaneDragPayload &payload)
{
    // Both ids are checked against the app, as target could be a pane that is not among its panes.
    if (payload.paneID == target.id() || !paneWithID(app, payload.paneID) || !paneWithID(app, target.id()))
        return false;
    app.swapPanes(payload.paneID, target.id());
    return true;
}

bool openSSHHost(AppState &app, const PaneState &target, const SSHHostPayload &payload,
                 const SSHConfigDiscovery &discovery)
{
    const SSHHost *host = discovery.host(payload.alias);
    if (!host)
        return false;
    // open() is not handed a pane, so target has to become the active one first. An unknown alias
    // has returned by now and leaves the active pane alone.
    app.setActivePaneID(target.id());
    SSHHostOpening::open(app, *host, discovery); // the tab follows once the session is made
    return true;
}

void closeOthers(PaneState &pane, const QUuid &tabID)
{
    // Ids are gathered before anything closes, so the list being walked does not change underneath
    // the loop.
    QList<QUuid> others;
    for (const TabState *tab : pane.tabs()) {
        if (tab->id() != tabID)
            others.push_back(tab->id());
    }
    closeAll(pane, others);
}

void closeToRight(PaneState &pane, const QUuid &tabID)
{
    // With five tabs and this one at 1, the tabs at 2, 3 and 4 are gathered. An id that is not in
    // the pane closes nothing.
    const int at = indexOfTab(pane, tabID);
    if (at < 0)
        return;
    QList<QUuid> right;
    for (int i = at + 1; i < pane.tabs().size(); ++i)
        right.push_back(pane.tabs().at(i)->id());
    closeAll(pane, right);
}

} // namespace Pelk::PaneOperations
