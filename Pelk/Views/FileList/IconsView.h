#pragma once

#include "IconCell.h"

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <QUrl>

namespace Pelk {

class FileIconResolver;
class FileListController;
struct FileEntry;

// The icon grid of a file list: the list's rows (already sorted and filtered) as cells of an
// icon and a name, left to right and top to bottom, in as many columns of at least the icon
// size's cell width as fit, sharing the spare width. Geometry is arithmetic on the row number,
// so nothing is laid out per entry and only the visible cells are drawn; their icons and
// thumbnails come from a resolver that follows the visible range.
//
// A click selects the cell alone, Ctrl+click toggles it (no range selection here); a
// double-click opens a folder or shows a file's preview; right-click shows the row's menu
// without touching the selection; a cell dragged out carries its own URL and is drawn dimmed
// for as long as the drag lasts. The grid has no keys of its own: they go to the file list.
class IconsView : public QAbstractItemView
{
    Q_OBJECT
public:
    static constexpr int gridPadding = 16;
    static constexpr int columnSpacing = 12;
    static constexpr int rowSpacing = 16;

    explicit IconsView(FileListController *controller, QWidget *parent = nullptr);

    void setGridIconSize(IconGridSize size);
    IconGridSize gridIconSize() const { return m_cell.size(); }
    FileIconResolver *iconResolver() const { return m_resolver; }

    // The grid at the current width: columns, the width of each, the height of a row.
    int gridColumns() const;
    int columnWidth() const;
    // The slot of a row, in content coordinates (not scrolled).
    QRect slotRect(int row) const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    int rowCount() const;
    int contentHeight() const;
    const FileEntry &entryAt(int row) const;
    void setHovered(const QUrl &url);
    void relayout();

    FileListController *m_controller;
    FileIconResolver *m_resolver;
    IconCell m_cell;
    QUrl m_hovered;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPosition;
    bool m_dragging = false;
    bool m_swallowRelease = false;
};

} // namespace Pelk
