/*
 * Follows two things separately and reports both through changed(): the active tab's folder, for
 * the project root, and the active list's git cache, for the repository. A folder change drops the
 * old root and starts a walk on the I/O pool; the coroutine stores the answer back only if its
 * generation is still the newest. The git side just moves its connection from one cache to the
 * next.
 */
#include "PaletteFolderFacts.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListView.h"
#include "Models/Git/GitStatusCache.h"
#include "Views/PaneContainerView.h"
#include "Views/Panes/PaneView.h"
#include "Views/ToolbarContent/ActiveTabTracker.h"

#include <QCoro/QCoroFuture>

namespace Pelk {

// The app must not be null, while panes may be, in which case there is never a repository. Both
// follow calls at the end fill in the starting state.
PaletteFolderFacts::PaletteFolderFacts(AppState *app, PaneContainerView *panes, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_panes(panes)
    , m_tracker(new ActiveTabTracker(app, this))
{
    connect(m_tracker, &ActiveTabTracker::activeTabChanged, this, &PaletteFolderFacts::followFolder);
    connect(m_tracker, &ActiveTabTracker::locationChanged, this, &PaletteFolderFacts::followFolder);
    if (panes) {
        connect(app, &AppState::activePaneIDChanged, this, &PaletteFolderFacts::followActiveList);
        connect(panes, &PaneContainerView::arranged, this, &PaletteFolderFacts::followActiveList);
    }
    followFolder();
    followActiveList();
}

PaletteFolderFacts::~PaletteFolderFacts() = default;

// Read from the cache on each call rather than stored; the QPointer makes a deleted cache count as
// no repository.
std::optional<QUrl> PaletteFolderFacts::repoRoot() const
{
    if (!m_gitCache || !m_gitCache->repo())
        return std::nullopt;
    return m_gitCache->repo()->root;
}

void PaletteFolderFacts::followFolder()
{
    PaneState *pane = m_app->activePane();
    if (pane != m_pane) {
        // Without this, a pin changed in a pane no longer active would still raise changed().
        disconnect(m_paneRoot);
        m_pane = pane;
        m_paneRoot = connect(pane, &PaneState::workspaceRootChanged, this, &PaletteFolderFacts::changed);
    }
    const QUrl folder = pane->activeTab()->url();
    // The folder may be the same while the pane, and so its pinned root, differs; hence the signal
    // without a new walk.
    if (folder == m_folder) {
        Q_EMIT changed();
        return;
    }
    m_folder = folder;
    // A root found for the folder before is not this one's: none until the walk answers.
    m_projectRoot.reset();
    // Raised for non-local folders too, so a walk still under way is outdated: one started as 1 is
    // dropped once the count is 2.
    const quint64 generation = ++m_generation;
    if (folder.isLocalFile())
        findProjectRoot(folder, generation);
    Q_EMIT changed();
}

void PaletteFolderFacts::followActiveList()
{
    PaneView *active = m_panes ? m_panes->activePaneView() : nullptr;
    GitStatusCache *cache = active ? active->fileList()->controller()->gitCache() : nullptr;
    if (cache == m_gitCache)
        return;
    disconnect(m_repoChanged);
    m_gitCache = cache;
    if (cache)
        m_repoChanged = connect(cache, &GitStatusCache::repoChanged, this, &PaletteFolderFacts::changed);
    Q_EMIT changed();
}

// Parameters are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<> PaletteFolderFacts::findProjectRoot(QUrl folder, quint64 generation)
{
    QPointer<PaletteFolderFacts> self(this);
    QFuture<std::optional<WorkspaceDetection::Root>> walk =
        WorkPool::run(WorkPool::io(), [folder] { return WorkspaceDetection::detect(folder, projectSearchDepth); });
    const std::optional<WorkspaceDetection::Root> root = co_await WorkPool::joining(walk);
    // The object may have died during the wait, so self is tested before any member is read.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_projectRoot = root;
    Q_EMIT self->changed();
}

} // namespace Pelk
