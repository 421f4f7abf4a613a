#pragma once

#include "Filesystem/FileEntry.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace Pelk {

class RemoteSession;

// One tab of a pane: where it is, the history that led there, the remote session of a remote
// tab, and what the file list last showed in it. navigate(to:) is the one way a tab changes
// location; goBack() and goForward() move within the history. Main thread only.
//
// Invariants: history is never empty, 0 <= historyIndex < history.size(), and
// url == history[historyIndex] after every operation.
class TabState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
    Q_PROPERTY(QList<QUrl> history READ history NOTIFY historyChanged)
    Q_PROPERTY(int historyIndex READ historyIndex NOTIFY historyIndexChanged)
    Q_PROPERTY(QList<Pelk::FileEntry> cachedEntries READ cachedEntries WRITE setCachedEntries NOTIFY cachedEntriesChanged)
    Q_PROPERTY(QSet<QUrl> cachedSelection READ cachedSelection WRITE setCachedSelection NOTIFY cachedSelectionChanged)
    Q_PROPERTY(double cachedScrollOffset READ cachedScrollOffset WRITE setCachedScrollOffset NOTIFY cachedScrollOffsetChanged)
    Q_PROPERTY(bool isPinned READ isPinned WRITE setPinned NOTIFY isPinnedChanged)
public:
    // A local tab has no session; a remote tab holds its session for as long as it lives.
    explicit TabState(const QUrl &url, std::shared_ptr<RemoteSession> remoteSession = {}, QObject *parent = nullptr);
    ~TabState() override;

    const QUuid &id() const { return m_id; }
    const QUrl &url() const { return m_url; }
    const QList<QUrl> &history() const { return m_history; }
    int historyIndex() const { return m_historyIndex; }
    RemoteSession *remoteSession() const { return m_remoteSession.get(); }

    // Written by the file list after each listing of the tab (each write is announced, without
    // comparing large lists); navigation leaves them alone, so between a navigation and the
    // next listing they describe the previous location.
    const QList<FileEntry> &cachedEntries() const { return m_cachedEntries; }
    void setCachedEntries(const QList<FileEntry> &entries);
    // What the tab's file list lists of a folder, local or remote alike: its rows (every
    // listed entry, those a filter hides included) and the bytes of the files among them;
    // readable false when the folder could not be listed. Written by the file list whenever
    // its rows change; between a navigation and the next listing `folder` is the previous one.
    struct ListedRows
    {
        QUrl folder;
        bool readable = false;
        qint64 items = 0;
        qint64 bytes = 0;
        bool operator==(const ListedRows &) const = default;
    };
    const ListedRows &listedRows() const { return m_listedRows; }
    void setListedRows(const ListedRows &rows); // announced only when it differs
    const QSet<QUrl> &cachedSelection() const { return m_cachedSelection; }
    void setCachedSelection(const QSet<QUrl> &selection);
    // How far the list was scrolled (pixels from the top) at the current history entry when
    // it was last left; written by the file list as it leaves the entry (another tab, another
    // folder) and read when it comes back (the tab again, back or forward). Each entry keeps
    // its own: a folder entered anew starts at the top (0).
    double cachedScrollOffset() const { return m_historyOffsets.at(m_historyIndex); }
    void setCachedScrollOffset(double offset);

    bool isPinned() const { return m_isPinned; }
    void setPinned(bool pinned);

    // The last component of the path, or the whole path when that is empty ("/").
    QString title() const;
    bool canGoForward() const { return m_historyIndex < m_history.size() - 1; }

    // Goes to target unless it is where the tab already is: drops the forward entries,
    // appends target and moves to it. Going where the tab already is says revisited().
    // Writes nothing to the user defaults.
    void navigate(const QUrl &target);
    void goBack();
    void goForward();
    // A tab that waited for its connection (RemoteSession::opening) takes the session made and
    // the folder it opens at, as its one history entry: the wait is no place to go back to.
    void settle(std::shared_ptr<RemoteSession> session, const QUrl &url);

Q_SIGNALS:
    // The tab is about to move to another history entry (navigate, back, forward); what it
    // shows is still the entry it leaves.
    void leavingEntry();
    // Asked to go where it is: what shows the folder reads it again (it may have been made
    // anew, or changed where no watch could hear it).
    void revisited();
    void urlChanged();
    void historyChanged();
    void historyIndexChanged();
    void cachedEntriesChanged();
    void listedRowsChanged();
    void cachedSelectionChanged();
    void cachedScrollOffsetChanged();
    void isPinnedChanged();

private:
    void moveToIndex(int index);

    const QUuid m_id;
    QUrl m_url;
    QList<QUrl> m_history;
    int m_historyIndex = 0;
    std::shared_ptr<RemoteSession> m_remoteSession;
    QList<FileEntry> m_cachedEntries;
    ListedRows m_listedRows;
    QSet<QUrl> m_cachedSelection;
    QList<double> m_historyOffsets; // one per history entry
    bool m_isPinned = false;
};

} // namespace Pelk
