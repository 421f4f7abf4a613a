#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QUrl>

#include <vector>

namespace Pelk {

class FileListController;
struct FileEntry;

// An item view over a file list's model that behaves as the file list does: clicks change the
// list's selection by its rules (Ctrl toggles, Shift extends from the anchor, a plain click
// selects the one row, a press on a selected row waits for the release so that a drag takes
// the whole selection), the keyboard moves and extends the selection as usual, Return starts
// the inline rename and Space toggles the preview, a double click opens, hovering a folder
// prefetches it, rows dragged out are marked for the length of the drag, folder rows that
// come into sight get their item count, and right-click shows the row's menu.
//
// The classic list uses it in list mode; the icon grid can use it in icon mode with the
// preview as its open action. The controller's selection is the truth: the view's selection
// model mirrors it both ways.
class FileListItemView : public QListView
{
    Q_OBJECT
public:
    enum class OpenAction { openWithApplication, preview };

    FileListItemView(FileListController *controller, QWidget *parent = nullptr);

    FileListController *controller() const { return m_controller; }
    void setOpenAction(OpenAction action) { m_openAction = action; }
    // Whether Return starts the inline rename (the classic list's key; on by default).
    void setRenameEnabled(bool enabled) { m_renames = enabled; }

    // Puts the controller's selection into the selection model.
    void showSelection();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override;

private:
    void takeSelectionFromView();
    void restoreCurrent(const std::vector<int> &selectedRows);
    void followRenaming();
    void setHovered(const QModelIndex &index);
    void countVisibleFolders();
    const FileEntry &entryAt(const QModelIndex &index) const;

    FileListController *m_controller;
    OpenAction m_openAction = OpenAction::openWithApplication;
    bool m_renames = true;
    bool m_syncing = false;
    QPersistentModelIndex m_pressIndex;
    bool m_clickOnRelease = false;
    bool m_dragged = false;
    QUrl m_hovered;
    QPersistentModelIndex m_editing;
    QUrl m_currentBeforeReset;
    QTimer m_countTimer;
};

} // namespace Pelk
