#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

class QDropEvent;
class QMimeData;

namespace Pelk {

class ActivePaneBadge;
class ActivePaneLine;
class AppState;
class DropHighlight;
class FileListView;
class PaneHeaderView;
class PaneState;
class TabBarView;

// One pane of the window: its tab bar, its header and its file list, top to bottom. The
// active pane shows a 2-pixel accent line along its top edge and, while the window has two or
// more panes, the "ACTIVE" badge in its top-leading corner, where the tab bar keeps room for
// it. A click anywhere in a pane, or the keyboard focus entering it, makes it the active one
// (the pane container watches for both: activateFor()).
//
// The pane takes every drop that lands on it and decides by what is dragged and where:
// a tab lands before the chip it is dropped on, at the end of the bar's free part, or at the
// end of the pane anywhere else; a pane swaps places with this one (its header shows a frame
// meanwhile); an SSH host opens a remote tab here; files go into the folder row they are
// dropped on (local folders only), else into the active tab's folder (the list area is marked
// while files hover over it). A remote or error tab takes no files; a drop that is not taken,
// in whole or in part, says why (DropHandler::screen): in the list's message bar, or in the
// toast where every item already lies in the folder.
class PaneView : public QWidget
{
    Q_OBJECT
public:
    PaneView(PaneState *pane, AppState *app, QWidget *parent = nullptr);
    ~PaneView() override;

    PaneState *pane() const { return m_pane; }
    AppState *app() const { return m_app; }
    TabBarView *tabBar() const { return m_tabBar; }
    PaneHeaderView *header() const { return m_header; }
    FileListView *fileList() const { return m_fileList; }
    ActivePaneBadge *badge() const { return m_badge; }
    ActivePaneLine *activeLine() const { return m_line; }
    DropHighlight *dropHighlight() const { return m_highlight; }

    bool isActive() const;
    void activate();
    // Makes this pane active when the user pressed in it or moved the keyboard into it
    // (event is that press or focus event, received by widget inside this pane).
    void activateFor(const QWidget *widget, const QEvent *event);
    QString accessibleLabel() const; // "Active pane" or "Pane"

    // Where files dropped at pos (in this pane's coordinates) would go: a folder row's folder
    // or the active tab's folder; empty when this pane takes no files there.
    struct FileTarget
    {
        QUrl folder;
        bool isFolderRow = false;
        QRect highlight; // null: nothing is marked
        qreal cornerRadius = 0;
    };
    FileTarget fileTargetAt(const QPoint &pos) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showActiveMarks();
    bool hover(const QMimeData *mime, const QPoint &pos);
    bool drop(QDropEvent *event);
    bool dropFiles(QDropEvent *event);
    void dropTab(const QMimeData *mime, const QPoint &pos);
    std::optional<int> tabDropIndex(const QPoint &pos) const;
    void clearHover();

    PaneState *m_pane;
    AppState *m_app;
    TabBarView *m_tabBar;
    PaneHeaderView *m_header;
    FileListView *m_fileList;
    ActivePaneLine *m_line;
    ActivePaneBadge *m_badge;
    DropHighlight *m_highlight;
};

} // namespace Pelk
