#pragma once

#include <QList>
#include <QSet>
#include <QUrl>

namespace Pelk {

class FileListController;

// A file list's selection: the items selected, the anchor of a Shift-click, and the items
// made that are selected as their rows appear. While the list's pane is the active one it is
// also the window's (AppState::selectedURLs), and the tab keeps it for its next showing.
class FileListSelection
{
public:
    explicit FileListSelection(FileListController &list);

    const QSet<QUrl> &selected() const { return m_selection; }
    void setSelection(const QSet<QUrl> &selection);
    void selectAll();
    bool isActiveList() const;
    void publishSelection();
    void selectWhenListed(const QUrl &url);
    void selectWhenListed(const QList<QUrl> &urls);
    // The items made that the rows show now join those already selected; false when none did.
    bool takePendingSelection();
    // The items waited for belong to the folder left.
    void forgetPending();
    const QUrl &anchor() const { return m_anchor; }
    void setAnchor(const QUrl &url) { m_anchor = url; }
    void click(const QUrl &url, Qt::KeyboardModifiers modifiers);
    QUrl leadSelectedURL() const;
    QList<QUrl> currentTargets(const QUrl &url) const;
    QList<QUrl> orderedSelection() const;
    void pruneSelectionToEntries();

private:
    FileListController &m_list;
    QSet<QUrl> m_selection;
    QSet<QUrl> m_pendingSelection; // items made, waiting for their rows
    QSet<QUrl> m_pendingShown;     // those of them already selected
    QUrl m_anchor;
};

} // namespace Pelk
