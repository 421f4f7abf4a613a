/*
 * Holds one tab's location, its history and the view state cached with it, and reports changes by
 * signals. navigate() and settle() rewrite the history, while goBack() and goForward() check the
 * bounds and share moveToIndex(). A move emits leavingEntry() before it touches any state, so a
 * listener can still store the scroll offset under the entry being left. m_history and
 * m_historyOffsets run in parallel, both indexed by m_historyIndex, and must change together.
 */
#include "TabState.h"

#include "Platform/PathNames.h"
#include "LocalURL.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/FileNameCodec.h"

namespace Pelk {

TabState::TabState(const QUrl &url, std::shared_ptr<RemoteSession> remoteSession, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_url(LocalURL::normalized(url))
    , m_history{m_url}
    , m_remoteSession(std::move(remoteSession))
{
    // The offset getter and setter index this list directly, so it needs its first entry from the
    // start.
    m_historyOffsets = {0};
}

TabState::~TabState() = default;

void TabState::setCachedEntries(const QList<FileEntry> &entries)
{
    m_cachedEntries = entries;
    Q_EMIT cachedEntriesChanged();
}

void TabState::setListedRows(const ListedRows &rows)
{
    if (m_listedRows == rows)
        return;
    m_listedRows = rows;
    Q_EMIT listedRowsChanged();
}

void TabState::setCachedSelection(const QSet<QUrl> &selection)
{
    if (m_cachedSelection == selection)
        return;
    m_cachedSelection = selection;
    Q_EMIT cachedSelectionChanged();
}

void TabState::setCachedScrollOffset(double offset)
{
    // A reference into the list, so the assignment below changes the current entry's own offset; a
    // write after the index has moved lands on another entry.
    double &stored = m_historyOffsets[m_historyIndex];
    if (stored == offset)
        return;
    stored = offset;
    Q_EMIT cachedScrollOffsetChanged();
}

void TabState::setPinned(bool pinned)
{
    if (m_isPinned == pinned)
        return;
    m_isPinned = pinned;
    Q_EMIT isPinnedChanged();
}

QString TabState::title() const
{
    if (const QString connection = RemoteSession::rootName(m_url); !connection.isEmpty())
        return connection;
    if (m_url.isLocalFile())
        return PathNames::lastComponent(FileNameCodec::display(FileNameCodec::localPath(m_url)));
    return PathNames::lastComponent(m_url.path(QUrl::FullyDecoded));
}

void TabState::settle(std::shared_ptr<RemoteSession> session, const QUrl &url)
{
    Q_EMIT leavingEntry();
    // All four members are replaced before the first change signal, so its listeners find url,
    // history and index in agreement.
    m_url = LocalURL::normalized(url);
    m_history = {m_url};
    m_historyOffsets = {0};
    m_historyIndex = 0;
    // The session waited with goes once the tab's watchers have moved on.
    const std::shared_ptr<RemoteSession> waited = std::exchange(m_remoteSession, std::move(session));
    Q_EMIT urlChanged();
    Q_EMIT historyChanged();
    Q_EMIT historyIndexChanged();
}

void TabState::navigate(const QUrl &rawTarget)
{
    const QUrl target = LocalURL::normalized(rawTarget);
    if (target == m_url) {
        Q_EMIT revisited();
        return;
    }
    Q_EMIT leavingEntry();
    if (canGoForward()) {
        // With history [A, B, C] at index 0, going to D cuts both lists to one entry, then
        // appends, giving [A, D] at index 1.
        m_history.resize(m_historyIndex + 1);
        m_historyOffsets.resize(m_historyIndex + 1);
        Q_EMIT historyChanged();
    }
    m_history.append(target);
    m_historyOffsets.append(0);
    Q_EMIT historyChanged();
    m_historyIndex = int(m_history.size()) - 1;
    // While this signal runs, url() still gives the old location; it follows next.
    Q_EMIT historyIndexChanged();
    m_url = target;
    Q_EMIT urlChanged();
    Q_EMIT cachedScrollOffsetChanged();
}

void TabState::goBack()
{
    if (m_historyIndex <= 0)
        return;
    moveToIndex(m_historyIndex - 1);
}

void TabState::goForward()
{
    if (!canGoForward())
        return;
    moveToIndex(m_historyIndex + 1);
}

void TabState::moveToIndex(int index)
{
    Q_EMIT leavingEntry();
    m_historyIndex = index;
    Q_EMIT historyIndexChanged();
    if (m_url != m_history.at(index)) {
        m_url = m_history.at(index);
        Q_EMIT urlChanged();
    }
}

} // namespace Pelk
