/*
 * Keeps one filesystem watcher for each root that had folders tested in a repository walk, and
 * turns the watchers' reports into the changed signal. watch does a walk of its own on the I/O
 * pool and passes the result to apply, which can also be called directly with a walk already made.
 * The generation counter ties them together: stop, watch and apply each raise it, so a walk that
 * has been overtaken is dropped when it comes back.
 */
#include "RepoRootWatches.h"

#include "RepoDiscoverySettings.h"

#include "Filesystem/FilesystemWatcher.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/PostTo.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace Pelk {

RepoRootWatches::RepoRootWatches(PreferencesStore &preferences) : m_preferences(preferences)
{
}

RepoRootWatches::~RepoRootWatches()
{
    stop();
}

void RepoRootWatches::stop()
{
    // A watch still waiting for its walk finds another number when it resumes, and so places no
    // watchers after the stop.
    ++m_generation;
    m_watchers.clear();
}

QCoro::Task<> RepoRootWatches::watch()
{
    // If two calls follow each other and get 1 and 2, only the one holding 2 still matches,
    // whichever walk ends first.
    const quint64 generation = ++m_generation;
    QPointer<RepoRootWatches> self(this);
    const RepoDiscoveryConfig config = RepoDiscoverySettings::config(m_preferences);
    QFuture<RepoWalk> walking = WorkPool::run(WorkPool::io(), [config] { return RepoScanner::walk(config); });
    const RepoWalk walk = co_await WorkPool::joining(walking);
    // self comes first in the test: the object may be destroyed during the wait, and m_generation
    // may be read only while it lives.
    if (self && generation == m_generation)
        apply(config, walk);
}

void RepoRootWatches::apply(const RepoDiscoveryConfig &config, const RepoWalk &walk)
{
    ++m_generation; // a walk for watches still under way is older than this one
    // Only what the walk would see: a file saved in a root (the home folder's dot files
    // change all the time) is no reason to scan.
    const InotifyHub::EntryFilter relevant = [skipNames = config.skipNames](QByteArrayView name, bool isFolder) {
        return RepoScanner::concernsWalk(name, isFolder, skipNames);
    };
    const auto noteChange = [this] { postTo(this, [this] { Q_EMIT changed(); }); };
    std::vector<std::unique_ptr<FilesystemWatcher>> watchers;
    // Folders and roots are matched by index, so the walk must have been made from this same
    // config.
    for (qsizetype i = 0; i < walk.testedFolders.size() && i < config.roots.size(); ++i) {
        QList<QUrl> folders;
        for (const QString &path : walk.testedFolders.at(i))
            folders.append(FileNameCodec::fileUrl(path));
        if (folders.isEmpty())
            continue;
        auto watcher = std::make_unique<FilesystemWatcher>(folders, noteChange, InotifyHub::Share::repositories, relevant);
        watcher->start();
        if (watcher->coverage() == InotifyHub::Coverage::TopLevels)
            qCWarning(lcGit) << "the repository root" << config.roots.at(i)
                             << "has more folders than its share of watches: the deepest are not watched";
        watchers.push_back(std::move(watcher));
    }
    // The old watchers now sit in the local vector and are destroyed when it goes out of scope,
    // after the new ones have started.
    m_watchers.swap(watchers);
}

} // namespace Pelk
