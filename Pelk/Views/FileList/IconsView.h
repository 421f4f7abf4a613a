#pragma once

#include "IconCell.h"

#include <QAbstractItemView>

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
// What the pointer and the keys do over the cells is the file list's input (FileListInput):
// a click selects the cell alone, Ctrl+click toggles it (no range selection by clicks), a
// double-click opens a folder or shows a file's preview, a cell dragged out carries its own
// URL. The arrow keys move through the cells as they stand on screen (left and right along
// a line, up and down a column, Home and End to the first and last).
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

private:
    int rowCount() const;
    int contentHeight() const;
    void relayout();

    FileListController *m_controller;
    FileIconResolver *m_resolver;
    IconCell m_cell;
};

} // namespace Pelk
