#pragma once

#include "FileListItemView.h"
#include "FolderLister.h"

#include "Filesystem/FileEntry.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QUrl>
#include <QWidget>

class QSplitter;

namespace Pelk {

class BrowserHeader;
class ColumnsView;
class FileEntryListModel;
class FileListController;
class FileListInput;

// The view of the list-with-columns style: the tab's folder as a list above a column browser
// rooted at a folder chosen from the list. Selecting exactly one folder in the list, or
// double-clicking one in either part, roots the lower browser there; nothing here moves the
// tab. The upper list shows the file list's rows, selection, hover, git badges and folder
// counts as the classic list does, without inline rename; a file double-clicked in either
// part shows its preview. The lower browser lists its folders itself and keeps its own
// selection.
//
// Every root request carries a number; a listing is applied only when it answers the latest
// request, so a slow listing of an earlier folder never replaces a later one. Main thread only.
class ListColumnsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int upperMinimumHeight = 140;
    static constexpr int upperIdealHeight = 280;
    static constexpr int lowerMinimumHeight = 160;
    static constexpr int lowerIdealHeight = 320;

    explicit ListColumnsView(FileListInput *input, QWidget *parent = nullptr);

    // Roots the lower browser at a folder: the header and the browser's root change at once,
    // the rows when the listing arrives.
    void loadBottom(const QUrl &folder);
    void setLister(FolderLister lister) { m_lister = std::move(lister); }

    FileListItemView *upperList() const { return m_upper; }
    ColumnsView *lowerBrowser() const { return m_browser; }
    BrowserHeader *lowerHeader() const { return m_header; }
    QSplitter *splitter() const { return m_split; }
    // The lower root: the folder last asked for, or the tab's folder before any request.
    QUrl bottomRoot() const;
    QList<FileEntry> bottomEntries() const;
    const QSet<QUrl> &bottomSelection() const { return m_bottomSelection; }

Q_SIGNALS:
    // The listing of the current lower root was applied (also when it failed: no rows).
    void bottomLoaded(const QUrl &folder);

private:
    void followSelection();
    QCoro::Task<> listBottom(quint64 request, QUrl folder);

    FileListController *m_controller;
    FolderLister m_lister;
    QSplitter *m_split;
    FileListItemView *m_upper;
    BrowserHeader *m_header;
    ColumnsView *m_browser;
    FileEntryListModel *m_bottomModel;
    QUrl m_bottomRoot;
    QSet<QUrl> m_bottomSelection;
    quint64 m_request = 0;
};

} // namespace Pelk
