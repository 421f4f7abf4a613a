#pragma once

#include "FileListLoader.h"
#include "FileListModel.h"
#include "FileListRowActions.h"
#include "FileListSelection.h"
#include "FileListSort.h"

#include "Filesystem/FileEntry.h"
#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemDriver.h"
#include "Platform/ApplicationChooser.h"
#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

class FolderCountResolver;

class AppState;
class GitStatusCache;
class PaneState;
class SheetState;
class TabState;

// The state and behaviour of one pane's file list, apart from its widgets: it follows the
// pane's active tab, loads its location into the model through the location's driver (after
// the tab cache and snapshot cache of a watched location), keeps the selection and writes it
// to the window, lists the folder again when it changes (applying the differences), follows
// the folder's git status, and carries out the list's actions (activation, inline rename,
// folder metrics, drag marks) as far as the location's capabilities allow. The widgets of
// FileListView draw this state and forward the user's input here. Main thread only. Its parts
// are classes of their own, which it forwards to and which reach its state as friends: the
// loading (FileListLoader), the selection (FileListSelection) and what is done with the rows
// (FileListRowActions).
class FileListController : public QObject
{
    Q_OBJECT
public:
    static constexpr int chunkSize = 200;
    // The rows asked for first, in the final order, when the list is ordered by name: more than
    // a window shows.
    static constexpr int firstRowsCount = 200;
    // Chunks that keep arriving are taken for at most this long before the first rows are shown.
    static constexpr int firstRowsDelayMs = 4;
    static constexpr int loadingBarDelayMs = 150;
    static constexpr int prefetchDelayMs = 300;
    static constexpr int relistDelayMs = 200; // gathers the notices of one burst of changes
    // Named changes are applied to the rows at once when the last were applied at least this
    // long ago, else gathered until then: a view lays out all of its rows again after each
    // change it is given, so a folder that keeps changing costs at most two layouts a second.
    static constexpr int changePaceMs = 500;
    // Between the end of one listing and a listing again for a change, at least this many times
    // as long as the last listing took, so that changes faster than a listing never keep the
    // list reading.
    static constexpr int relistPaceFactor = 2;
    // Tabs whose ordered rows are kept for a quick return (those left most recently).
    static constexpr int retainedTabs = 4;
    // How long the grabbed row of a drag stays dimmed; the drag image stands for it after.
    static constexpr int dragReleaseDelayMs = 800;

    FileListController(PaneState *pane, AppState *app, QObject *parent = nullptr);
    ~FileListController() override;

    PaneState *pane() const { return m_pane; }
    AppState *app() const { return m_app; }
    // The sheet state of the window that shows this list.
    SheetState &sheets() const;
    FileListModel *model() const { return m_model; }
    GitStatusCache *gitCache() const { return m_gitCache; }
    TabState *activeTab() const;
    QUrl folderURL() const; // the active tab's location
    // What the shown location offers (its driver's capabilities).
    DriverCapabilities capabilities() const { return m_capabilities; }

    // --- Loading state ---------------------------------------------------------------------
    const std::optional<QString> &loadError() const { return m_loader.loadError(); }
    bool isStale() const { return m_loader.isStale(); }
    bool isLoadingVisible() const { return m_loader.isLoadingVisible(); }
    const std::optional<QUrl> &loadedURL() const { return m_loadedURL; }
    bool isLoading() const { return m_loading; }
    bool showHidden() const { return m_showHidden; }
    // The rows shown are those read before the listing failed; loadError() says why.
    bool isPartialListing() const { return m_loader.isPartialListing(); }
    void dismissLoadError() { m_loader.dismissLoadError(); }
    // Lists the shown folder again from its location, applying the differences (what a change
    // on disk does, paced and gathered).
    void relist() { m_loader.relist(); }
    // A dismissible message of the last failed action (a rename); the rows stay.
    const std::optional<QString> &actionMessage() const { return m_actionMessage; }
    void dismissActionMessage();
    // The one way a failed action of the user's is shown: in the message above the rows.
    void showActionFailure(const QString &message) { setActionMessage(message); }
    // The file the message above the rows offers to open with an application the user
    // chooses (an open no application took); empty when the message offers nothing.
    const QUrl &openWithOffer() const { return m_openWithOffer; }
    // Asks the user for an application (the desktop's chooser of applications) and opens the
    // offered file with it; the message goes once one is chosen.
    void chooseApplicationForOffer() { m_rowActions.chooseApplicationForOffer(); }
    // What opens a file with the desktop's choice, and what asks the user for an application:
    // the desktop's own unless replaced (tests).
    using Opener = std::function<QFuture<bool>(const QUrl &)>;
    void setDesktopOpener(Opener opener) { m_rowActions.setDesktopOpener(std::move(opener)); }
    void setApplicationChooser(ApplicationChooser::Function chooser) { m_rowActions.setApplicationChooser(std::move(chooser)); }

    // Starts the folder's prefetch: 300 ms later its listing is read into the snapshot cache.
    void schedulePrefetch(const QUrl &folder) { m_loader.schedulePrefetch(folder); }

    // --- Display -------------------------------------------------------------------------
    FileListSortOrder sortOrder() const { return m_model->sortOrder(); }
    void setSortOrder(const FileListSortOrder &order); // stores the two sort defaults
    bool isFilterExpanded() const { return m_filterExpanded; }
    // Closing the bar, however it is closed, also empties the filter: no rows stay hidden
    // by a filter the user can no longer see.
    void setFilterExpanded(bool expanded);
    void toggleFilter() { setFilterExpanded(!m_filterExpanded); }
    const QString &filterQuery() const { return m_model->filterQuery(); }
    void setFilterQuery(const QString &query);
    // Asks the views to scroll the lead selected row into sight once the rows have settled
    // (after a sort, a filter change, a rename, a change of style).
    void requestReveal();

    // --- Selection ---------------------------------------------------------------------
    // The list's selection. While the list's pane is the active one it is also the window's
    // (AppState::selectedURLs), both ways: the commands act on what the list draws selected.
    const QSet<QUrl> &selection() const { return m_selecting.selected(); }
    void setSelection(const QSet<QUrl> &selection) { m_selecting.setSelection(selection); }
    // Every row shown (the filter's rows while one is typed).
    void selectAll() { m_selecting.selectAll(); }
    bool isActiveList() const { return m_selecting.isActiveList(); }
    // Selects url alone as soon as the list shows its row (at once when it does already): an
    // item just made appears only when the folder's change reaches the list.
    void selectWhenListed(const QUrl &url) { m_selecting.selectWhenListed(url); }
    // The same for several items made at once (a paste, duplicates): each joins the selection
    // as its row appears, and the selection's lead row is scrolled into sight each time. Given
    // up when the user selects something else meanwhile.
    void selectWhenListed(const QList<QUrl> &urls) { m_selecting.selectWhenListed(urls); }
    const QUrl &anchor() const { return m_selecting.anchor(); }
    void setAnchor(const QUrl &url) { m_selecting.setAnchor(url); }
    // A click on the row of url: Ctrl toggles it; Shift selects the shown rows from the anchor
    // (the last row clicked without Shift) to it; otherwise it alone.
    void click(const QUrl &url, Qt::KeyboardModifiers modifiers) { m_selecting.click(url, modifiers); }
    // The selected row the keyboard and the preview go by: the anchor when it is selected and
    // shown, else the selected row shown first; empty when no selected row is shown.
    QUrl leadSelectedURL() const { return m_selecting.leadSelectedURL(); }
    // The URLs an action on the row of url applies to: the list's selection when it holds url
    // (in the list's display order), else url alone.
    QList<QUrl> currentTargets(const QUrl &url) const { return m_selecting.currentTargets(url); }
    // The selection in the list's display order (items not shown last, by path).
    QList<QUrl> orderedSelection() const { return m_selecting.orderedSelection(); }

    // --- Activation ----------------------------------------------------------------------
    // Double click in the classic list: a folder is shown, a local file opened with the
    // desktop's application for it; when none takes it the message above the rows says so and
    // offers Open With.
    void activate(const FileEntry &entry) { m_rowActions.activate(entry); }
    // The open action of the other styles.
    void openInPreview(const FileEntry &entry) { m_rowActions.openInPreview(entry); }
    bool handleReturn() { return m_rowActions.handleReturn(); } // starts a rename; false when not handled
    bool handleSpace() { return m_rowActions.handleSpace(); }   // toggles the preview; false when not handled

    // --- Inline rename -------------------------------------------------------------------
    const QUrl &renamingURL() const { return m_rowActions.renamingURL(); }
    bool isRenaming() const { return !renamingURL().isEmpty(); }
    const QString &renameDraft() const { return m_rowActions.renameDraft(); }
    void setRenameDraft(const QString &text) { m_rowActions.setRenameDraft(text); }
    void startRename(const QUrl &url) { m_rowActions.startRename(url); }
    void cancelRename() { m_rowActions.cancelRename(); }
    // Ends the rename of url (nothing when url is not being renamed); the move runs off the
    // main thread and renameFinished() follows it.
    void commitRename(const QUrl &url) { m_rowActions.commitRename(url); }

    // --- Folder metrics and drag marks -------------------------------------------------------
    // The item counts of the folder rows its views show (they report the rows in sight).
    FolderCountResolver &folderCounts() const { return *m_folderCounts; }
    bool isFolderSizeInFlight(const QUrl &url) const { return m_rowActions.isFolderSizeInFlight(url); }
    QCoro::Task<> calculateFolderSize(QUrl url) { return m_rowActions.calculateFolderSize(std::move(url)); }
    // Dims the rows a drag carries: the grabbed row, with the rest of the selection when it
    // belongs to one of two or more and carriesSelection. After dragReleaseDelay the grabbed
    // row is drawn opaque again, and the others too unless they are still selected.
    void beginDrag(const QUrl &grabbed, bool carriesSelection = true) { m_rowActions.beginDrag(grabbed, carriesSelection); }
    void endDrag() { m_rowActions.endDrag(); }
    void setDragReleaseDelay(int ms) { m_rowActions.setDragReleaseDelay(ms); }
    void setHoveredURL(const QUrl &url);
    const QUrl &hoveredURL() const { return m_hoveredURL; }

Q_SIGNALS:
    void loadStateChanged(); // loadError, stale, loading indication
    void actionMessageChanged();
    void selectionChanged();
    void filterChanged();
    void renamingChanged();
    void renameFinished(bool succeeded);
    void loadFinished(); // a reload ran to its end (also after an error)
    void folderChanged(); // the active tab moved to another location
    // The list is about to show another tab of the pane; `tab`, the one it leaves, is still
    // shown (the view notes its scroll position).
    void leavingTab(Pelk::TabState *tab);
    // The list switched to `tab` and shows its rows from the tab's cache again, in the order
    // they had (the view puts back the tab's scroll position).
    void tabRowsRestored(Pelk::TabState *tab);
    // The active tab is about to leave its history entry (still shown): the view notes its
    // scroll position for it.
    void leavingEntry(Pelk::TabState *tab);
    // Another tab or another history entry of the tab is shown now (its rows may still be
    // loading): the view scrolls to where that entry was left, a new entry to the top.
    void entryShown(Pelk::TabState *tab);
    void revealRequested(); // the rows have settled: scroll the lead selected row into sight

private:
    friend class FileListLoader;
    friend class FileListRowActions;
    friend class FileListSelection;

    struct ReloadKey
    {
        QUrl url;
        bool showHidden = false;
        friend bool operator==(const ReloadKey &, const ReloadKey &) = default;
    };

    // The window's failures, items made and selection, as they concern this list.
    void followWindow();
    void followActiveTab();
    void leaveTab(TabState *tab);
    void showTabCache(TabState &tab);
    void forgetClosedTabs();
    void onActiveLocationChanged();
    void restartReload();
    void restartGitTracking();
    void onFolderInvalidated(const QUrl &url);
    void onEntriesChanged(const QUrl &url, const FolderChange &change);
    void applyPendingChanges();
    void keepTabCacheCurrent(TabState *tab);
    void scheduleRelist();
    void onRowsSettled();
    void setActionMessage(std::optional<QString> message, QUrl openWithOffer = {});

    PaneState *m_pane;
    AppState *m_app;
    FileListModel *m_model;
    GitStatusCache *m_gitCache;
    FolderCountResolver *m_folderCounts;

    // The rows a tab showed when the list left it, with the listing they were ordered from.
    struct RetainedRows
    {
        FileListModel::Shown shown;
        QList<FileEntry> listing;
        quint64 leftAt = 0; // when the list left the tab, in switches
    };

    QPointer<TabState> m_followedTab;
    QHash<QUuid, RetainedRows> m_retainedRows; // by tab id, for the pane's other tabs
    QList<FileEntry> m_rowsFromTabCache; // the tab cache the rows were last restored from
    bool m_tabSwitched = false;
    quint64 m_switches = 0;
    std::optional<ReloadKey> m_reloadKey;
    struct ShownEntry
    {
        QUuid tab;
        int historyIndex = -1;
        QUrl url;
        friend bool operator==(const ShownEntry &, const ShownEntry &) = default;
    };
    ShownEntry m_shownEntry;
    std::optional<QUrl> m_gitURL;
    CancellationSource m_reloadSource;
    // Stops the listing being read (its stream's producer), which its reader, waiting for the
    // next event, would otherwise hold until the folder answers: a remote folder that does not
    // answer would keep its connection busy after the tab closed or moved on.
    CancellationSource m_listingStop;
    CancellationSource m_gitSource;
    QTimer m_relistTimer;
    QTimer m_changeTimer;
    QElapsedTimer m_sinceChangesApplied;
    bool m_revealPending = false;
    bool m_revealAfterLoad = false;
    QUrl m_selfInvalidating; // notices for this folder come from our own invalidation
    bool m_relistAfterRename = false;
    bool m_relistPending = false; // a change arrived while a listing ran
    // Named changes that arrived while a listing ran or a row was renamed, applied after it.
    std::vector<FolderChange> m_pendingChanges;
    // The rows took changes the tab's cached entries do not have: the tab is given the rows'
    // entries when it needs them (it is left, or the folder is listed again), not at every
    // change; meanwhile it holds nothing, so the snapshot cache patches its listing in place.
    bool m_tabCacheBehind = false;
    // Renames of this list under way: the changes they cause are applied with the listing that
    // follows each (so the renamed row never leaves the selection between its two names).
    int m_renamesRunning = 0;
    DriverCapabilities m_capabilities;

    std::optional<QString> m_actionMessage;
    QUrl m_openWithOffer;
    bool m_loading = false;
    std::optional<QUrl> m_loadedURL;
    bool m_showHidden = false;
    bool m_filterExpanded = false;
    QUrl m_hoveredURL;

    FileListLoader m_loader{*this};
    FileListRowActions m_rowActions{*this};
    FileListSelection m_selecting{*this};
};

} // namespace Pelk
