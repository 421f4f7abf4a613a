#pragma once

#include "Filesystem/FileEntry.h"

#include <QListView>

#include <functional>
#include <optional>
#include <QUrl>
#include <QWidget>

namespace Pelk {

class BrowserHeader;
class ColumnRowDelegate;

// The list of one browser column: single selection and the platform's own keyboard handling
// of Up, Down and the jumps. Left and Right are the browser's: they move between columns (the
// list alone has nowhere to go sideways). Double-clicks, the menu and drags are the file
// list's input (FileListInput).
class BrowserColumnList : public QListView
{
    Q_OBJECT
public:
    explicit BrowserColumnList(QWidget *parent = nullptr);

    // Whether a row is drawn selected besides the list's own selection (the file list's
    // selection in the first column).
    std::function<bool(const QModelIndex &)> drawnSelected;

Q_SIGNALS:
    // Right (Left in a right-to-left layout): into the folder of the current row; the other
    // way: back to the column before.
    void stepRequested(bool inward);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// One column of the column browser: a header naming its folder, a divider and the list of the
// folder's rows, 280 px wide. It reports the rows the user selects (by click or keyboard);
// which row it shows selected is told to it (highlightedURL), so the path of open folders
// stays marked from left to right. Rows come from any model that answers the file roles; the
// column does not own it.
class BrowserColumn : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 280;

    BrowserColumn(const QUrl &folder, QAbstractItemModel *model, QWidget *parent = nullptr);

    const QUrl &folder() const { return m_folder; }
    void setFolder(const QUrl &folder, QAbstractItemModel *model);
    BrowserColumnList *list() const { return m_list; }
    const QUrl &highlightedURL() const { return m_highlighted; }
    // Marks the row of url (none when empty) without reporting it as a selection.
    void setHighlightedURL(const QUrl &url);
    // Rows drawn selected besides the marked one (ColumnRowDelegate::setSelectedTest).
    void setSelectedTest(std::function<bool(const QUrl &)> test);

    // Selects the row of url (the first row when url is empty) as a click would, so that it
    // is reported; false when there is no such row (yet).
    bool selectRow(const QUrl &url = {});
    // The entry of the list's current row, if any.
    std::optional<FileEntry> currentEntry() const;

Q_SIGNALS:
    void entrySelected(const Pelk::FileEntry &entry);
    void stepRequested(bool inward);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onSelectionChanged();
    void restoreCurrent();
    int rowOf(const QUrl &url) const;

    QUrl m_folder;
    QUrl m_highlighted;
    BrowserHeader *m_header;
    BrowserColumnList *m_list;
    ColumnRowDelegate *m_delegate;
    QList<QMetaObject::Connection> m_modelConnections;
    bool m_quiet = false;
};

} // namespace Pelk
