#include "FileListSelection.h"

#include "FileListController.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/TabState.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace Pelk {

FileListSelection::FileListSelection(FileListController &list)
    : m_list(list)
{
}

void FileListSelection::forgetPending()
{
    m_pendingSelection.clear();
    m_pendingShown.clear();
}

void FileListSelection::selectWhenListed(const QUrl &url)
{
    selectWhenListed(QList<QUrl>{url});
}

void FileListSelection::selectWhenListed(const QList<QUrl> &urls)
{
    m_pendingSelection = QSet<QUrl>(urls.cbegin(), urls.cend());
    m_pendingShown.clear();
    if (takePendingSelection())
        m_list.requestReveal();
}

// The items made that the rows show now join those already selected; false when none did. A
// selection the user changed meanwhile ends the wait.
bool FileListSelection::takePendingSelection()
{
    if (m_pendingSelection.isEmpty())
        return false;
    if (!m_pendingShown.isEmpty() && m_selection != m_pendingShown) {
        m_pendingSelection.clear();
        m_pendingShown.clear();
        return false;
    }
    bool found = false;
    for (auto it = m_pendingSelection.begin(); it != m_pendingSelection.end();) {
        if (m_list.m_model->rowOf(*it) >= 0) {
            m_pendingShown.insert(*it);
            it = m_pendingSelection.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (!found)
        return false;
    setSelection(m_pendingShown);
    return true;
}

bool FileListSelection::isActiveList() const
{
    return m_list.m_app->activePane() == m_list.m_pane;
}

void FileListSelection::publishSelection()
{
    if (isActiveList())
        m_list.m_app->setSelectedURLs(m_selection);
}

void FileListSelection::selectAll()
{
    QSet<QUrl> all;
    const int rows = m_list.m_model->rowCount();
    all.reserve(rows);
    for (int row = 0; row < rows; ++row)
        all.insert(m_list.m_model->urlAt(row));
    setSelection(all);
}

void FileListSelection::setSelection(const QSet<QUrl> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    if (m_anchor.isValid() && !m_selection.contains(m_anchor))
        m_anchor = m_selection.size() == 1 ? *m_selection.cbegin() : QUrl();
    publishSelection();
    // The tab keeps the selection it was left with, for the next time it is shown.
    if (TabState *tab = m_list.activeTab(); m_list.m_loadedURL && tab->url() == *m_list.m_loadedURL
                                     && m_list.m_capabilities.testFlag(DriverCapability::Watch))
        tab->setCachedSelection(m_selection);
    Q_EMIT m_list.selectionChanged();
}

void FileListSelection::click(const QUrl &url, Qt::KeyboardModifiers modifiers)
{
    QSet<QUrl> next;
    if (modifiers & Qt::ControlModifier) {
        next = m_selection;
        if (!next.remove(url))
            next.insert(url);
        m_anchor = url;
    } else if (modifiers & Qt::ShiftModifier) {
        const int from = m_anchor.isValid() && m_selection.contains(m_anchor) ? m_list.m_model->rowOf(m_anchor) : -1;
        const int to = m_list.m_model->rowOf(url);
        if (from < 0 || to < 0) {
            next = {url};
            m_anchor = url;
        } else {
            for (int row = std::min(from, to); row <= std::max(from, to); ++row)
                next.insert(m_list.m_model->urlAt(row));
        }
    } else {
        next = {url};
        m_anchor = url;
    }
    setSelection(next);
}

QUrl FileListSelection::leadSelectedURL() const
{
    if (m_selection.contains(m_anchor) && m_list.m_model->rowOf(m_anchor) >= 0)
        return m_anchor;
    QUrl lead;
    int best = INT_MAX;
    for (const QUrl &url : std::as_const(m_selection)) {
        const int row = m_list.m_model->rowOf(url);
        if (row >= 0 && row < best) {
            best = row;
            lead = url;
        }
    }
    return lead;
}

QList<QUrl> FileListSelection::currentTargets(const QUrl &url) const
{
    if (!m_selection.contains(url))
        return {url};
    return orderedSelection();
}

// In the order the list shows them (numbering, the first item's repository and an archive's
// folder go by it); items not shown follow, by path.
QList<QUrl> FileListSelection::orderedSelection() const
{
    QList<std::pair<int, QUrl>> ordered;
    for (const QUrl &item : m_selection) {
        const int row = m_list.m_model->rowOf(item);
        ordered.append({row < 0 ? std::numeric_limits<int>::max() : row, item});
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.toString() < b.second.toString();
    });
    QList<QUrl> targets;
    for (const auto &[row, item] : ordered)
        targets << item;
    return targets;
}

// Entries replaced (another folder, or the folder listed again): only what is still there
// stays selected, so no action reaches an item the list no longer shows.
void FileListSelection::pruneSelectionToEntries()
{
    QSet<QUrl> kept;
    for (const QUrl &url : std::as_const(m_selection)) {
        if (m_list.m_model->containsEntry(url))
            kept.insert(url);
    }
    setSelection(kept);
}

} // namespace Pelk
