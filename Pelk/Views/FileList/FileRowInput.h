#pragma once

#include "FileListInput.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;

namespace Pelk {

// The pointer and the row keys of one item view of a file list, by the rules of its style
// (FileListInput::Rules). It filters the view's events before the view sees them:
//
// - A press on a row selects it by the rules; a press on a selected row waits for the
//   release, so that a drag takes the whole selection; the icon grid selects on release.
//   A browser column keeps its own single selection and is only watched.
// - A double click runs the style's open action; right-click shows the row's menu and leaves
//   the selection as it is; a drag carries the row or the selection (local items only) and
//   dims what it carries. A press never scrolls the rows. A right-click beside the rows shows
//   the shown folder's menu; the Menu key and Shift+F10 show the selected row's menu at the
//   row, or the folder's.
// - The pointer over a row is the list's hovered row; over a local folder it prefetches it.
// - Return starts the inline rename where the style has one; Quick Look's key (Space unless
//   rebound) opens and closes the preview. Arrow keys stay the view's, and the selection they
//   make reaches the list; but while nothing is selected, the first arrow key (with Shift or
//   not) selects the row the focus ring is on, and Home, End, Page Up and Page Down select the
//   row they land on, even the one they started from.
// - The view's own selection mirrors the list's both ways, and the lead selected row is
//   scrolled into sight when the list asks for it.
class FileRowInput : public QObject
{
    Q_OBJECT
public:
    FileRowInput(QAbstractItemView *view, FileListInput *input, const FileListInput::Rules &rules);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ownsSelection() const { return m_rules.clicks != FileListInput::Clicks::view; }
    FileListController *controller() const { return m_input->controller(); }
    std::optional<FileEntry> entryAt(const QModelIndex &index) const;

    bool mousePress(QMouseEvent *event);
    bool mouseMove(QMouseEvent *event);
    bool mouseRelease(QMouseEvent *event);
    bool mouseDoubleClick(QMouseEvent *event);
    bool contextMenu(QContextMenuEvent *event);
    void showKeyboardMenu();
    std::function<void()> menuSettled();
    bool keyPress(QKeyEvent *event);
    bool firstMove(QKeyEvent *event);
    bool trashKey(QKeyEvent *event);
    bool togglePreviewOfCurrent();
    void setHovered(const QModelIndex &index);
    void startDrag();

    void showSelection();
    void restoreCurrent(const std::vector<int> &selectedRows);
    void takeSelectionFromView();
    void reveal();
    void setCurrent(const QModelIndex &index);
    void ensureCurrent();

    QAbstractItemView *m_view;
    QPointer<FileListInput> m_input;
    FileListInput::Rules m_rules;
    QPersistentModelIndex m_pressIndex;
    QPoint m_pressPosition;
    bool m_pressed = false;
    bool m_clickOnRelease = false;
    bool m_dragging = false;
    bool m_swallowRelease = false;
    bool m_syncing = false;
    bool m_moving = false; // a key handed on to the view's own movement
    bool m_menuComing = false; // a row's or the folder's menu is being made
    QUrl m_hovered;
    QUrl m_currentBeforeReset;
};

} // namespace Pelk
