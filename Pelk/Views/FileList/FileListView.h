#pragma once

#include "Models/AppState/FileViewStyle.h"

#include <QWidget>

#include <array>

class QAbstractScrollArea;
class QGraphicsOpacityEffect;
class QStackedLayout;
class QStackedWidget;
class QVariantAnimation;

namespace Pelk {

class ActionRegistry;

class ActionMessageBar;
class AppState;
class ClassicListDelegate;
class FileEmptyState;
class FileListColumnHeader;
class FileListController;
class FileListErrorView;
class FileListInput;
class FileListItemView;
class FileSearchInlineBar;
class IndeterminateBar;
class PaneState;
class RemoteLoadingSkeleton;
class RepoHeaderStrip;
class TabState;
class ViewStylePickerBar;

// The file list of one pane: it shows the active tab of the pane, whatever tab becomes active
// and wherever it moves. Top to bottom: the repository strip (inside a repository), the
// one-pixel loading bar, a failed action's message, the error of a listing that failed
// part-way (over the rows it read), the name filter bar (Ctrl+F), the view-style bar, the
// column header (list styles), then the rows: the view of the pane's style, or the loading
// placeholder rows, or an empty state. A folder that could not be read at all replaces all of
// it with its error view. The sheets and the preview the list can ask for are
// hosted once per window (SheetHost), not here.
//
// Every view style draws from controller()->model(); createStyleView() makes the view of
// each style that is not the classic list. What the pointer and the keys do in every style is
// input()'s. The keyboard focus stays with the rows: closing the filter bar or the preview, or
// switching the style, gives it back to the view of the style. While the rows are the
// previous folder's, everything below the bars is dimmed, fading in and out.
class FileListView : public QWidget
{
    Q_OBJECT
public:
    FileListView(PaneState *pane, AppState *app, QWidget *parent = nullptr);
    ~FileListView() override;

    static constexpr qreal staleOpacity = 0.55;

    // Makes this list do the window's commands that act on a list (the filter bar's search,
    // Quick Look, Select All, Cut, Copy and Paste, its repository strip's Commit): the window
    // calls it for the list that is active.
    void bindCommands(ActionRegistry &actions);

    FileListController *controller() const { return m_controller; }
    FileListInput *input() const { return m_input; }
    PaneState *pane() const { return m_pane; }

    FileListItemView *classicList() const { return m_list; }
    FileSearchInlineBar *filterBar() const { return m_filterBar; }
    FileListColumnHeader *columnHeader() const { return m_header; }
    ViewStylePickerBar *styleBar() const { return m_styleBar; }
    ActionMessageBar *actionMessage() const { return m_message; }
    // The error of a listing that failed part-way, shown over the rows it read.
    ActionMessageBar *loadErrorBar() const { return m_loadErrorBar; }
    RepoHeaderStrip *repositoryStrip() const { return m_repoStrip; }
    FileListErrorView *errorView() const { return m_errorView; }
    FileEmptyState *emptyState() const { return m_emptyState; }
    RemoteLoadingSkeleton *skeleton() const { return m_skeleton; }
    // What stands where the rows go: the style's view, the skeleton or the empty state.
    QWidget *currentBody() const;
    // The view of the pane's style, which takes the keyboard focus for the list.
    QWidget *styleBody() const;
    bool showsError() const;
    // The scrolled rows of the pane's style (the upper list of the list-with-columns view,
    // the first column of the browser); what a tab's scroll position is kept for.
    QAbstractScrollArea *rowsArea() const;
    // How opaque the rows are drawn (staleOpacity while stale), and the fade towards it.
    qreal bodyOpacity() const;
    QVariantAnimation *staleFade() const { return m_staleFade; }
    // Gives the keyboard to the rows of the style (their current row shows the focus ring), or
    // to the list while a placeholder or an empty state stands there: the rows take it over
    // when they come.
    void focusRows();

private:
    void buildLayout();
    void connectState();
    void showLoadState();
    void showBody();
    void showStyle();
    void showFilter();
    void noteScroll(TabState *tab);
    void cancelPendingScroll();
    void restoreScroll(TabState *tab);
    void showStale();
    void setBodyOpacity(qreal opacity);
    void followHeader();
    bool focusIsHereOrNowhere() const;
    bool focusIsOnBodyOrNowhere() const;
    QWidget *styleView(FileViewStyle style);
    QWidget *createStyleView(FileViewStyle style);

    PaneState *m_pane;
    FileListController *m_controller;
    FileListInput *m_input;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_main = nullptr;
    FileListErrorView *m_errorView = nullptr;
    RepoHeaderStrip *m_repoStrip = nullptr;
    IndeterminateBar *m_loadingBar = nullptr;
    QWidget *m_loadingGap = nullptr;
    ActionMessageBar *m_message = nullptr;
    ActionMessageBar *m_loadErrorBar = nullptr;
    FileSearchInlineBar *m_filterBar = nullptr;
    ViewStylePickerBar *m_styleBar = nullptr;
    FileListColumnHeader *m_header = nullptr;
    QStackedWidget *m_body = nullptr;
    RemoteLoadingSkeleton *m_skeleton = nullptr;
    FileEmptyState *m_emptyState = nullptr;
    FileListItemView *m_list = nullptr;
    ClassicListDelegate *m_delegate = nullptr;
    std::array<QWidget *, 4> m_styleViews{};
    QMetaObject::Connection m_pendingScroll; // a restored position waiting for the rows' layout
    QMetaObject::Connection m_pendingScrollLoad;
    QMetaObject::Connection m_pendingScrollAbort;
    QGraphicsOpacityEffect *m_dim = nullptr; // owned by m_body while set
    QVariantAnimation *m_staleFade = nullptr;
    bool m_shownStale = false;
    bool m_filterShown = false;
};

} // namespace Pelk
