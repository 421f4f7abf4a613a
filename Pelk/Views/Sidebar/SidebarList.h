#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>

#include <functional>
#include <vector>

class QMimeData;
class QStandardItem;
class QStandardItemModel;

namespace Pelk {

// What a sidebar row shows, as item roles of the section's model (DisplayRole is the title,
// ToolTipRole the tooltip, AccessibleTextRole and AccessibleDescriptionRole what assistive
// technologies read). Everything is plain text.
namespace SidebarRole {
enum : int {
    symbol = Qt::UserRole + 100, // symbol name (PelkSymbol)
    symbolTone,                  // SidebarTone of the symbol
    detail,                      // the second line, secondary
    detailExtra,                 // after the detail, tertiary (ahead/behind)
    monoDetail,                  // the detail lines in the small monospaced font
    activeBar,                   // bool: the row keeps room for the active bar
    active,                      // bool: the active bar and fill
    pinned,                      // bool: a pin after the title
    stashCount,                  // int: the stash badge
    dirty,                       // bool: the orange dot
    trailingSymbol,              // a symbol at the trailing edge (a key)
    swatch,                      // QColor: a filled dot instead of the symbol
    indent,                      // int: leading inset in pixels
    key,                         // the row's identity (id, root, alias, name)
    grip,                        // bool: a drag grip at the trailing edge while hovered
};
}

enum class SidebarTone { primary, secondary, accent, error };

// The rows of one sidebar section: a list without frame or scroll bars that is as tall as its
// rows (the sidebar scrolls as a whole), drawn by SidebarRowDelegate. Its height is the sum of
// each row's measured height, kept per row: rows inserted, removed or changed are measured
// alone, so a section of thousands of rows costs one pass when it is filled (rebuild inserts
// every row in one range) and one row's measure when a row changes. A click, Return, Enter
// or Space activates the current row; the menu key, Shift+F10 or a secondary click asks for
// its menu. With no rows it shows the section's empty text, wrapped to its width. A section
// that takes drops or starts drags says so through the hooks below; the list keeps the row
// under a drag (dropRow) for the delegate's highlight and ends it when the drag leaves.
class SidebarList : public QListView
{
    Q_OBJECT
public:
    explicit SidebarList(QWidget *parent = nullptr);

    QStandardItemModel *rows() const { return m_model; }
    // A row at the end; inside rebuild's fill, gathered and inserted with the others at once.
    QStandardItem *append(const QString &title, const QString &key);
    void clearRows();
    // Clears, lets fill append the rows again, and keeps the current row (by its key). The
    // rows fill appends are inserted as one range, after fill has set their roles, so the
    // model announces them once and nothing is announced per role.
    void rebuild(const std::function<void()> &fill);
    void setEmptyText(const QString &text, bool caption = true);
    const QString &emptyText() const { return m_emptyText; }
    int dropRow() const { return m_dropRow; }
    int rowCount() const;
    int rowOf(const QString &key) const;
    QRect rowRect(int row) const;

    // Drops: whether the data can land at row (-1: outside every row), and the drop itself
    // (true when taken). Row drags: the data a dragged row carries, or nothing.
    std::function<bool(const QMimeData *, int row)> canDrop;
    std::function<bool(const QMimeData *, int row, QPoint position, Qt::KeyboardModifiers)> drop;
    std::function<QMimeData *(int row)> dragData;
    std::function<QPixmap(int row)> dragPreview;
    std::function<bool(const QMimeData *)> isReorder;

    // The row's gap for a reorder dropped at position.
    int insertionRowAt(QPoint position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void rowActivated(int row);
    void rowMenuRequested(int row, QPoint globalPosition);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void requestMenuOfCurrent();
    void fitHeight();
    int contentHeight() const;
    // The heights of the rows first to last as the delegate gives them.
    std::vector<int> measureRows(int first, int last) const;
    void rowsInsertedAt(int first, int last);
    void rowsRemovedAt(int first, int last);
    void rowsChangedAt(int first, int last);
    void measureAllRows();
    void setDropRow(int row, int insertion);
    int targetRow(QPoint position) const;

    QStandardItemModel *m_model;
    std::vector<int> m_rowHeights; // one per model row, in row order
    int m_rowsHeight = 0;          // their sum
    bool m_filling = false;        // inside rebuild's fill: append() gathers
    QList<QStandardItem *> m_gathered;
    QString m_emptyText;
    bool m_emptyCaption = true;
    int m_dropRow = -1;
    int m_insertionRow = -1;
};

} // namespace Pelk
