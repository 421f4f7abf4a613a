#pragma once

#include "RemoteContext.h"
#include "WindowStores.h"

#include "Transfers/TransferJob.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace Pelk {

class ConnectionStore;
class PaneState;
class RemoteSession;
class SheetState;
class TrashLog;
class WindowItemActions;

// One main window's model: the ordered panes (one to four) with the active one, the pane count
// with a stash of panes taken out of the window, the window's selection, the inspector and
// command-palette switches and the remote contexts. Each main window has its own; what is the
// application's (preferences, the queue, connections, repositories, recent paths) lives in its
// own stores. It rebuilds the window from the user defaults when made and, while it is the
// model that writes them (the last active window's), writes every change of its persisted
// state at once. Main thread only.
//
// Persisted: "paneCount", "inspectorVisible", "lastPanePaths" (escaped per piece),
// "pinnedPaneIDs" and "paneIDs" (the panes' ids in order, reused on restore so that pins and
// per-pane view styles come back after a restart), "lastPaneTabs" (each pane's tabs, written
// with the folders) and the window's size and maximised state.
class AppState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("Models/AppState/PaneState.h")
    Q_PROPERTY(QList<Pelk::PaneState *> panes READ panes NOTIFY panesChanged)
    Q_PROPERTY(QUuid activePaneID READ activePaneID WRITE setActivePaneID NOTIFY activePaneIDChanged)
    Q_PROPERTY(bool commandPaletteVisible READ commandPaletteVisible WRITE setCommandPaletteVisible NOTIFY
                   commandPaletteVisibleChanged)
    Q_PROPERTY(QSet<QUrl> selectedURLs READ selectedURLs WRITE setSelectedURLs NOTIFY selectedURLsChanged)
    Q_PROPERTY(int paneCount READ paneCount WRITE setPaneCount NOTIFY paneCountChanged)
    Q_PROPERTY(bool inspectorVisible READ inspectorVisible WRITE setInspectorVisible NOTIFY inspectorVisibleChanged)
public:
    // How a window model starts. The first window of a run takes up the stored window: its
    // panes' ids (so pins and view styles come back), folders, count and inspector. A further
    // window starts from the stored count, folders and inspector with panes of its own (new ids,
    // nothing pinned), so no two windows share a pane.
    enum class Start { restored, anotherWindow };

    explicit AppState(WindowStores stores, QObject *parent = nullptr);
    AppState(WindowStores stores, Start start, QObject *parent = nullptr);
    ~AppState() override;

    // Whether this model writes the window's user defaults (on at first). With several windows
    // the defaults follow the one last active: switching it on writes its whole state at once.
    void setWritesDefaults(bool writes);

    // --- Panes -------------------------------------------------------------------------
    const QList<PaneState *> &panes() const { return m_panes; }
    const QUuid &activePaneID() const { return m_activePaneID; }
    void setActivePaneID(const QUuid &id);
    PaneState *activePane() const;      // the pane named by activePaneID, else the first
    PaneState *otherPane() const;       // the first pane that is not active; null with one pane
    const QList<PaneState *> &stashedPanes() const { return m_stashedPanes; } // newest first

    int paneCount() const { return m_paneCount; }
    // Clamps to 1..4, stores "paneCount" and makes or stashes panes to match; pinned panes are
    // never dropped, so the window may keep more panes than the count says.
    void setPaneCount(int count);
    void addPane();    // count + 1 while below 4
    void removePane(); // count - 1 while 2 or more

    void closePane(const QUuid &paneID);       // not the last one, not a pinned one
    void cycleActivePane(bool forward);
    void swapPanes(const QUuid &a, const QUuid &b);
    void togglePin(const QUuid &paneID);       // and stores "pinnedPaneIDs"
    // Stores "lastPanePaths" (and "paneIDs") from the panes' active tabs, and "lastPaneTabs"
    // from all their tabs. Called by whatever moved an active tab and wants the folder
    // remembered, and whenever a pane's tabs or its active tab change.
    void persistPanePaths();

    // --- The window's frame --------------------------------------------------------------
    // The size of the window while it is not maximised, and whether it is maximised: the
    // stored ones for the first window of a run (an empty size when none is stored), what the
    // window reports after that. Stored as they change.
    QSize windowSize() const { return m_windowSize; }
    void setWindowSize(const QSize &size);
    bool windowMaximized() const { return m_windowMaximized; }
    void setWindowMaximized(bool maximized);

    // --- Window switches and selection -------------------------------------------------
    bool commandPaletteVisible() const { return m_commandPaletteVisible; }
    void setCommandPaletteVisible(bool visible);
    bool inspectorVisible() const { return m_inspectorVisible; }
    void setInspectorVisible(bool visible); // stores "inspectorVisible"
    // The selection of the active pane's file list (the list keeps it so, both ways); the
    // window actions act on it. Select All is the list's own (it selects the rows it shows).
    const QSet<QUrl> &selectedURLs() const { return m_selectedURLs; }
    void setSelectedURLs(const QSet<QUrl> &urls);
    // What a window command acts on: the selection in one fixed order (by address; the set's
    // own order changes from run to run), else the active tab's folder.
    QList<QUrl> selectionOrActive() const;
    const QHash<QUuid, std::shared_ptr<RemoteContext>> &remoteContexts() const { return m_remoteContexts; }

    // --- Window actions -----------------------------------------------------------------
    // Each acts only on local file URLs of the selection; anything else is left alone. Disk
    // work runs on the I/O pool; the actions on items are WindowItemActions'. What fails is announced with actionFailed(message), the one
    // way user actions report failures (the active list shows it above its rows).

    // A selected folder opens in the active tab, a file in the preview panel of sheets (the
    // window that asks, whichever is active once the disk has answered). False when nothing
    // was done (no selection, not a local item, nothing there any more).
    QCoro::Task<bool> openSelection(QPointer<SheetState> sheets);
    // The active tab goes up to the folder that holds its folder, and the folder it left is
    // announced (leftForEnclosingFolder) for the active list to select.
    void navigateToEnclosingFolder();
    // Moves the selected items to the Trash (as moveToTrash does), then empties the selection.
    QCoro::Task<> moveSelectionToTrash();
    // Logs the local items in the trash log, then moves them to the Trash on the I/O pool;
    // the log is told before the move, so an item the Trash refused keeps its record (its
    // put-back then finds it still in place). Failures are announced by actionFailed.
    QCoro::Task<> moveToTrash(QList<QUrl> urls);
    // Emptying the Trash asks first: emptyTrash() counts the items and announces
    // emptyTrashConfirmationNeeded(count) (nothing when the Trash is empty); only
    // confirmEmptyTrash() after that deletes, inside the real trash folders only.
    QCoro::Task<> emptyTrash();
    QCoro::Task<> confirmEmptyTrash();
    void cancelEmptyTrash();
    bool isEmptyTrashPending() const;
    // Copies each selected item beside itself under the first free "<name> copy[ n]" name;
    // never replaces anything. Gives the copies made.
    QCoro::Task<QList<QUrl>> duplicateSelectionInPlace();
    // The same for the given items, in their order.
    QCoro::Task<QList<QUrl>> duplicateInPlace(QList<QUrl> urls);
    // Queues one job per item for the other pane's folder; false when nothing was queued (one
    // pane, a remote or error tab there, or every item excluded). A remote folder there, or
    // remote items here, are refused through actionFailed with the sentence a paste gives.
    QCoro::Task<bool> transferToOtherPane(QList<QUrl> urls, TransferKind kind);
    // A new tab in the active pane (the one active when called) for the connection, at once
    // (store: the one whose keychain holds its secret, the window's own when null): it waits at
    // "pelk-error://<connection id>/", its list loading, while the session is made and asked
    // where it starts, then moves there (TabState::settle); when no session can be made, or its
    // server refuses or never answers, its listing shows why.
    QCoro::Task<> openRemote(Connection connection, ConnectionStore *store = nullptr);
    // Moves the active tab, when it is a remote tab of connection, to path and lists it.
    void navigateActiveToRemote(const Connection &connection, const QString &path);
    // The text of actionFailed for the failures of one action: the first failure's sentence,
    // and how many more items failed.
    static QString failureMessage(const QStringList &failures);

Q_SIGNALS:
    void panesChanged();
    void activePaneIDChanged();
    void commandPaletteVisibleChanged();
    void selectedURLsChanged();
    void paneCountChanged();
    void inspectorVisibleChanged();
    void emptyTrashConfirmationNeeded(int itemCount);
    // A window action failed, wholly or for some items; message is shown as it is.
    void actionFailed(const QString &message);
    // A window action made these items (the copies of Duplicate, the items a bulk rename
    // renamed): the active list selects them as soon as it shows them.
    void itemsMade(const QList<QUrl> &urls);
    void trashEmptied();
    // The active tab went up out of folder: the active list selects it once it shows it, so
    // the keys go on from where the user came from.
    void leftForEnclosingFolder(const QUrl &folder);

private:
    void applyPaneCount(int count);
    PaneState *makePane(int index);
    PaneState *restoredPane(int index, const QUrl &url, const QUuid &id);
    void persistWindowFrame();
    void persistPinnedPaneIDs();
    int indexOfPane(const QUuid &paneID) const;
    QList<QUrl> activeTabURLs() const;

    QPointer<TrashLog> m_trashLog;
    QPointer<ConnectionStore> m_connections;
    QList<PaneState *> m_panes;
    QUuid m_activePaneID;
    bool m_commandPaletteVisible = false;
    QSet<QUrl> m_selectedURLs;
    int m_paneCount = 1;
    bool m_inspectorVisible = false;
    QHash<QUuid, std::shared_ptr<RemoteContext>> m_remoteContexts;
    QList<PaneState *> m_stashedPanes;
    QList<QUuid> m_restoredPaneIDs;
    QSet<QUuid> m_restoredPinnedPaneIDs;
    QSize m_windowSize;
    bool m_windowMaximized = false;
    bool m_writesDefaults = true;
    std::unique_ptr<WindowItemActions> m_items;
};

} // namespace Pelk
