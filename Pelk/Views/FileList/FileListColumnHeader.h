#pragma once

#include "FileListSort.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

namespace Pelk {

class UserDefaults;
class HeaderCellButton;

// The sortable column header of the classic list and of the list-with-columns view: Name,
// Size, Kind and Modified over the row cells (FileRowLayout), the active column in semibold
// with its direction's chevron. It is bound to the shared sort order in the user defaults:
// a click writes "fileList.sortKey" and "fileList.sortDirection" at once, and a change
// written elsewhere (the context menu, another pane) shows here.
class FileListColumnHeader : public QWidget
{
    Q_OBJECT
public:
    explicit FileListColumnHeader(QWidget *parent = nullptr); // the standard user defaults
    explicit FileListColumnHeader(UserDefaults &defaults, QWidget *parent = nullptr);

    FileListSortOrder order() const { return m_order; }
    // Room kept free at the trailing end, so the columns stay over the rows when the list
    // beside it shows a vertical scroll bar.
    void setTrailingInset(int pixels);
    // Keeps the columns over the viewport of `view` (its frame and scroll bar excluded) as
    // either is resized.
    void followViewport(QAbstractScrollArea *view);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void orderChanged(const Pelk::FileListSortOrder &order);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void click(FileListSortKey key);
    void readOrder();
    void placeCells();
    void matchViewport();

    UserDefaults &m_defaults;
    FileListSortOrder m_order;
    std::array<HeaderCellButton *, 4> m_cells{};
    int m_leadingInset = 0;
    int m_trailingInset = 0;
    QPointer<QAbstractScrollArea> m_followed;
    QTimer m_readLater;
};

} // namespace Pelk
