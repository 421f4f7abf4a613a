#include "FolderCountResolver.h"

#include "FileListModel.h"

#include "Filesystem/FileEntry.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Filesystem/FilesystemWatcher.h"
#include "Filesystem/HiddenNames.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/PostTo.h"
#include "Platform/SerialQueue.h"
#include "Platform/UniqueFd.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <algorithm>
#include <map>
#include <mutex>

#include <fcntl.h>

namespace Pelk {

namespace {

// The number of items in a folder that the list would show in it: hidden ones (a dot first, or
// listed by the folder's .hidden file) only while hidden items are shown; nothing when it
// cannot be listed (a row's metric, not an action of the user's: the reason is only logged).
std::optional<int> countItems(const QString &path, bool showHidden)
{
    try {
        const UniqueFd fd(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.isValid())
            throw FileSystemError::fromErrno(path, FileSystemError::Operation::List);
        const QList<QByteArray> names = FileOps::folderNames(fd.get(), path);
        if (showHidden)
            return int(names.size());
        const QSet<QByteArray> listed = HiddenNames::read(fd.get());
        return int(std::count_if(names.cbegin(), names.cend(), [&listed](const QByteArray &name) {
            return !name.startsWith('.') && !listed.contains(name);
        }));
    } catch (const FileSystemError &error) {
        qCDebug(lcFileList, "%s", qUtf8Printable(error.message()));
        return std::nullopt;
    }
}

} // namespace

// The watches, kept on a strand of their own: placing one blocks for as long as the kernel
// marks the folder's cached children. What they hear goes to the resolver on the main thread
// while it lives; the resolver lets go of them all as it ends.
struct FolderCountResolver::Watches
{
    SerialQueue queue{QStringLiteral("pelk.foldercounts")};
    std::map<QUrl, std::unique_ptr<FilesystemWatcher>> watchers; // the strand's own
    std::mutex lock;                                             // guards resolver
    FolderCountResolver *resolver = nullptr;

    template<typename F>
    void tell(F fn)
    {
        const std::lock_guard guard(lock);
        if (resolver)
            postTo(resolver, [resolver = resolver, fn = std::move(fn)] { fn(resolver); });
    }

    // The strand's part of follow(): the new watches stand before the old ones go, so a folder
    // in both is never unwatched.
    static void follow(const std::shared_ptr<Watches> &self, quint64 round, const QList<QUrl> &folders)
    {
        std::map<QUrl, std::unique_ptr<FilesystemWatcher>> next;
        QList<QUrl> fresh;
        QList<QUrl> watched;
        for (const QUrl &folder : folders) {
            auto kept = self->watchers.find(folder);
            if (kept != self->watchers.end()) {
                next.insert(self->watchers.extract(kept));
            } else {
                const std::weak_ptr<Watches> weak = self;
                auto watcher = std::make_unique<FilesystemWatcher>(
                    folder,
                    [weak, folder] {
                        if (const auto watches = weak.lock())
                            watches->tell([folder](FolderCountResolver *resolver) { resolver->changed(folder); });
                    },
                    FilesystemWatcher::Scope::children, InotifyHub::Share::listings);
                watcher->start();
                fresh.push_back(folder); // counted once even when no watch could be placed
                next.emplace(folder, std::move(watcher));
            }
            if (next.at(folder)->isRunning())
                watched.push_back(folder);
        }
        self->watchers.swap(next);
        next.clear(); // the folders no longer shown
        self->tell([round, fresh, watched](FolderCountResolver *resolver) { resolver->placed(round, fresh, watched); });
    }
};

FolderCountResolver::FolderCountResolver(FileListModel *model, bool showHidden, QObject *parent)
    : QObject(parent), m_model(model), m_showHidden(showHidden), m_watches(std::make_shared<Watches>())
{
    m_watches->resolver = this;
}

FolderCountResolver::~FolderCountResolver()
{
    {
        const std::lock_guard guard(m_watches->lock);
        m_watches->resolver = nullptr;
    }
    // Let go on the strand, behind any placement still queued there.
    m_watches->queue.post([watches = m_watches] { watches->watchers.clear(); });
}

void FolderCountResolver::setShownRows(QObject *view, const QList<FileEntry> &rows)
{
    QList<QUrl> folders;
    for (const FileEntry &entry : rows) {
        if (entry.isDirectory() && FilesystemDrivers::capabilitiesOf(entry).testFlag(DriverCapability::Sizes))
            folders.push_back(entry.url());
    }
    if (!m_byView.contains(view))
        connect(view, &QObject::destroyed, this, [this, view] {
            m_byView.remove(view);
            follow();
        });
    if (m_byView.value(view) == folders)
        return;
    m_byView.insert(view, folders);
    follow();
}

void FolderCountResolver::clear()
{
    ++m_generation;
    m_inFlight.clear();
    m_again.clear();
    for (QList<QUrl> &folders : m_byView)
        folders.clear();
    follow();
}

void FolderCountResolver::setShowHidden(bool showHidden)
{
    m_showHidden = showHidden;
    ++m_generation;
    m_inFlight.clear();
    m_again.clear();
    for (const QUrl &folder : std::as_const(m_followed))
        count(folder);
}

QList<QUrl> FolderCountResolver::shownFolders() const
{
    return m_followed;
}

QList<QUrl> FolderCountResolver::watchedFolders() const
{
    return m_watched.values();
}

void FolderCountResolver::follow()
{
    QList<QUrl> folders;
    QSet<QUrl> seen;
    for (const QList<QUrl> &shown : std::as_const(m_byView)) {
        for (const QUrl &folder : shown) {
            if (folders.size() < maxFolders && !seen.contains(folder)) {
                seen.insert(folder);
                folders.push_back(folder);
            }
        }
    }
    if (seen == m_shown)
        return;
    m_shown = std::move(seen);
    m_followed = folders;
    m_watched.intersect(m_shown);
    const quint64 round = ++m_round;
    m_watches->queue.post([watches = m_watches, round, folders] { Watches::follow(watches, round, folders); });
}

void FolderCountResolver::placed(quint64 round, const QList<QUrl> &fresh, const QList<QUrl> &watched)
{
    // A later round places its own; this one's fresh folders that are still shown are counted.
    for (const QUrl &folder : fresh) {
        if (m_shown.contains(folder))
            count(folder);
    }
    if (round != m_round)
        return;
    m_watched = QSet<QUrl>(watched.begin(), watched.end());
    Q_EMIT watchesPlaced();
}

void FolderCountResolver::changed(const QUrl &folder)
{
    if (m_shown.contains(folder))
        count(folder);
}

void FolderCountResolver::count(const QUrl &folder)
{
    if (m_inFlight.contains(folder)) {
        m_again.insert(folder); // what it reads may predate the change
        return;
    }
    m_inFlight.insert(folder);
    countOnPool(folder, m_generation);
}

QCoro::Task<> FolderCountResolver::countOnPool(QUrl folder, quint64 generation)
{
    QPointer<FolderCountResolver> self(this);
    const QString path = FileNameCodec::localPath(folder);
    const bool showHidden = m_showHidden;
    QFuture<std::optional<int>> counting = WorkPool::run(WorkPool::io(), [path, showHidden] { return countItems(path, showHidden); });
    const std::optional<int> items = co_await WorkPool::joining(counting);
    if (self)
        counted(folder, generation, items);
}

void FolderCountResolver::counted(const QUrl &folder, quint64 generation, std::optional<int> items)
{
    if (generation != m_generation)
        return;
    m_inFlight.remove(folder);
    if (items)
        m_model->setFolderItemCount(folder, *items);
    if (m_again.remove(folder) && m_shown.contains(folder))
        count(folder);
}

} // namespace Pelk
