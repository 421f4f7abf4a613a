#pragma once

#include "FolderLister.h"

#include "Filesystem/FileEntry.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

#include <vector>

class QAbstractItemModel;
class QHBoxLayout;
class QListView;
class QScrollArea;

namespace Pelk {

class BrowserColumn;
class FileEntryListModel;
class FileListInput;
class PreviewPanel;

// The column browser: the root folder's rows are the first column, each folder selected in a
// column opens the next column to its right, and a selected file opens a preview column at
// the end. The first column draws the caller's model (the file list's rows, sorted and
// filtered, so a reload or re-sort shows at once); every further column lists its folder
// itself through the listing service, once, with the "showHidden" default.
//
// Each opened column has an id of its own: a listing that returns after its column was closed
// (another row was selected meanwhile) is dropped. A folder that cannot be listed shows as an
// empty column. The columns are view state: a new root throws them away. The pointer and the
// keys over every column are the file list's input, but for Left and Right: Right goes into
// the current row's folder (its column gets the keys and its first row is selected, once it is
// listed), Left goes back to the column before, where the folder stays selected and its
// column stays open. Main thread only.
class ColumnsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int previewWidth = 320;

    explicit ColumnsView(FileListInput *input, QWidget *parent = nullptr);
    ~ColumnsView() override;

    // The first column: the folder and the model of its rows (not owned). A new folder closes
    // every other column and the preview.
    void setRoot(const QUrl &folder, QAbstractItemModel *rows);
    const QUrl &rootURL() const { return m_rootURL; }
    void setLister(FolderLister lister) { m_lister = std::move(lister); }

    // Columns shown, the first included; depth 0 is the first column.
    int columnCount() const { return 1 + int(m_stack.size()); }
    QUrl columnURL(int depth) const;
    QListView *columnList(int depth) const;
    BrowserColumn *column(int depth) const;
    // The rows of a column opened by the browser (depth 1 and up).
    QList<FileEntry> columnEntries(int depth) const;
    const QUrl &previewURL() const { return m_previewURL; }
    PreviewPanel *previewPanel() const { return m_preview; }

Q_SIGNALS:
    // A row was selected in some column: the caller's selection becomes exactly this URL.
    void selectionChosen(const QUrl &url);
    void fileActivated(const Pelk::FileEntry &entry); // a file row double-clicked
    void folderOpened(const Pelk::FileEntry &folder); // a folder row double-clicked
    // The listing of an opened column arrived (also when it failed: the column stays empty).
    void columnLoaded(const QUrl &folder);
    // A column's folder could not be listed; message is the reason, shown as it is.
    void listingFailed(const QString &message);

private:
    struct Column
    {
        quint64 id = 0;
        QUrl url;
        FileEntryListModel *model = nullptr;
        BrowserColumn *widget = nullptr;
        QWidget *divider = nullptr;
    };

    BrowserColumn *makeColumn(const QUrl &folder, QAbstractItemModel *rows);
    void onEntrySelected(BrowserColumn *column, const FileEntry &entry);
    void stepInto(BrowserColumn *column);
    void stepOut(BrowserColumn *column);
    void enterColumn(size_t index);
    int depthOf(const BrowserColumn *column) const;
    void closeColumnsFrom(size_t index);
    void showPreview(const QUrl &url);
    void hidePreview();
    QCoro::Task<> listColumn(quint64 id, QUrl folder);

    FileListInput *m_input;
    FolderLister m_lister;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_row;
    BrowserColumn *m_root;
    QUrl m_rootURL;
    std::vector<Column> m_stack;
    QUrl m_previewURL;
    QWidget *m_previewDivider;
    PreviewPanel *m_preview;
    quint64 m_nextID = 1;
    quint64 m_enterOnLoad = 0; // the column Right went into before its rows arrived
};

} // namespace Pelk
