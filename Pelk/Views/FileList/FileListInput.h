#pragma once

#include "Filesystem/FileEntry.h"

#include <QObject>

#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QWidget;

namespace Pelk {

class FileListController;

// What the pointer and the keys do in one file list, in one place for all four view styles.
//
// The list's keys, wherever the focus is inside it (its rows, its bars, the preview layer
// over it) but in a text field: the key of the Search command (Ctrl+F unless rebound) opens
// and closes this list's filter bar, and Escape closes the topmost thing that is open, in
// this order: the inline rename, the preview, the filter bar. Both are claimed before the window's shortcuts
// are looked at, so the list with the focus is the one that answers (the window's Search
// action stays for menus and for the focus elsewhere), and Escape is left to the window when
// nothing is open. Down (or Up) that nothing above the rows took, as in the filter field,
// goes on to the rows. Quick Look's key is the rows' (FileRowInput).
//
// Rows: each item view that shows rows of the list (the classic list, the icon grid, the
// upper list of the list with columns, each browser column) is attached with the rules of
// its style (FileRowInput), and the input then owns its pointer and its row keys. The views
// keep only their geometry and their drawing.
class FileListInput : public QObject
{
    Q_OBJECT
public:
    // How a click selects.
    enum class Clicks {
        fileList, // Ctrl toggles, Shift selects the shown rows from the anchor, else the row alone
        toggle,   // on release: Ctrl toggles, any other click the row alone (no ranges: the grid)
        view,     // the view selects one row by itself and reports it (a browser column)
    };
    // What a drag out of a row carries.
    enum class Drags {
        selection, // the grabbed row, with the rest of the selection when it belongs to it
        row,       // the grabbed row alone
    };
    struct Rules
    {
        Clicks clicks = Clicks::fileList;
        Drags drags = Drags::selection;
        bool renames = false; // Return starts the inline rename of the one selected item
        std::function<void(const FileEntry &)> open; // a double-click on a row
    };

    // list: the file list's own widget; keys that reach it from inside are decided here.
    FileListInput(FileListController *controller, QWidget *list);

    FileListController *controller() const { return m_controller; }

    // Gives the view's pointer and row keys to this input, by the rules, for as long as the
    // view lives.
    void attach(QAbstractItemView *view, const Rules &rules);

    // Closes the topmost thing that is open; false when nothing was.
    bool escape();
    bool canEscape() const;

Q_SIGNALS:
    // The keyboard should go to the rows (Down or Up from the filter field or the bars).
    void rowsFocusRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class ListKey { none, filter, escape, rows };
    ListKey listKey(const QKeyEvent *event) const;

    FileListController *m_controller;
    QWidget *m_list;
};

} // namespace Pelk
