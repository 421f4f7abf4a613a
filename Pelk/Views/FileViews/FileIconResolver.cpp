/*
 * Finds out which rows of a model are on screen and gets their icons and thumbnails in worker
 * jobs, so painting only has to look results up. Scrolling, resizing and model changes all ask for
 * a pass; a zero-interval timer merges them into one. A pass collects the work for the shown rows
 * and some around them, replaces the pinned results and the queue, cancels running jobs no longer
 * wanted and starts new ones up to a limit for each kind. A finished job stores its result,
 * announces its row and starts the next.
 */
#include "FileIconResolver.h"

#include "IconCache.h"
#include "ThumbnailMaker.h"
#include "ThumbnailSource.h"
#include "WorkspaceIcons.h"
#include "Platform/FileNameCodec.h"
#include "Platform/WorkPool.h"
#include "Views/FileList/FileListRoles.h"
#include "Filesystem/FilesystemDrivers.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

namespace Pelk {

// Follows a view: scroll bars and the event filter tell when other rows may have come into sight,
// and the pass asks the view which they are.
FileIconResolver::FileIconResolver(QAbstractItemView *view, QObject *parent) : QObject(parent), m_view(view)
{
    m_passTimer.setSingleShot(true);
    m_passTimer.setInterval(0);
    connect(&m_passTimer, &QTimer::timeout, this, &FileIconResolver::runPass);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &FileIconResolver::schedulePass);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &FileIconResolver::schedulePass);
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    followModel(view->model());
    schedulePass();
}

// Works without a view: the owner reports the rows through setVisibleRows. No pass is scheduled
// here, since no range is known yet.
FileIconResolver::FileIconResolver(QAbstractItemModel *model, QObject *parent) : QObject(parent)
{
    m_passTimer.setSingleShot(true);
    m_passTimer.setInterval(0);
    connect(&m_passTimer, &QTimer::timeout, this, &FileIconResolver::runPass);
    followModel(model);
}

// Tells jobs still at work to stop, as nobody will take their results.
FileIconResolver::~FileIconResolver()
{
    for (Running &running : m_running)
        running.cancel.cancel();
}

void FileIconResolver::setVisibleRows(int first, int last)
{
    m_first = first;
    m_last = last;
    schedulePass();
}

void FileIconResolver::setThumbnailSide(qreal side)
{
    // qFuzzyCompare is of no use when one value is 0, and a side of 0 is valid here (it turns
    // thumbnails off), so both sides are shifted by 1.
    if (qFuzzyCompare(side + 1, m_thumbnailSide + 1))
        return;
    m_thumbnailSide = std::max<qreal>(side, 0);
    schedulePass();
}

// A pause holds back new jobs; those already running go on. Passes still run meanwhile and keep
// the queue current, and resuming schedules one that starts the work.
void FileIconResolver::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!paused)
        schedulePass();
    updateState();
}

// The side in device pixels: 64 on a screen of ratio 2 gives 128 by 128. The size is part of the
// cache key, so moving to a screen of another ratio asks for other thumbnails.
QSizeF FileIconResolver::thumbnailPixelSize() const
{
    qreal scale = 2.0;
    if (m_view)
        scale = m_view->devicePixelRatioF();
    else if (QGuiApplication::primaryScreen())
        scale = qApp->devicePixelRatio();
    return QSizeF(m_thumbnailSide * scale, m_thumbnailSide * scale);
}

// Pinned icons come first, so a row on screen keeps its icon whatever the shared cache still
// holds.
QIcon FileIconResolver::icon(const FileEntry &entry) const
{
    if (const auto it = m_pinnedIcons.constFind(entry.url()); it != m_pinnedIcons.constEnd())
        return *it;
    return IconCache::shared().icon(entry.url(), entry.isDirectory());
}

// A pure lookup for painting: a miss returns nothing and starts no job. The conditions match those
// in collectWork, which does queue the missing thumbnail; change them together.
std::optional<QImage> FileIconResolver::thumbnail(const FileEntry &entry) const
{
    if (m_thumbnailSide <= 0 || entry.isDirectory()
        || !FilesystemDrivers::capabilitiesOf(entry).testFlag(DriverCapability::Thumbnails)
        || thumbnailSource(entry.url()) == ThumbnailSource::none)
        return std::nullopt;
    const ThumbnailCache::Key key = ThumbnailCache::keyFor(entry.url(), thumbnailPixelSize());
    if (const auto it = m_pinnedThumbnails.constFind(key); it != m_pinnedThumbnails.constEnd())
        return *it;
    return ThumbnailCache::shared().cached(key);
}

QList<QUrl> FileIconResolver::queuedURLs() const
{
    QList<QUrl> urls;
    for (const Job &job : m_queue)
        urls.push_back(job.url);
    return urls;
}

// Watches the view and its viewport without consuming anything. Hide counts too: the pass then
// finds no rows and cancels what is running.
bool FileIconResolver::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest: schedulePass(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

// A timer already running is not restarted, so a stream of scroll events cannot keep putting the
// pass off. The state is updated at once because a waiting pass counts as resolving.
void FileIconResolver::schedulePass()
{
    if (!m_passTimer.isActive())
        m_passTimer.start();
    updateState();
}

// Drops the connections, pins and failures that belonged to the previous model. Jobs still running
// for it are left to the next pass, which cancels those it does not want.
void FileIconResolver::followModel(QAbstractItemModel *model)
{
    for (const auto &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    m_pinnedThumbnails.clear();
    m_pinnedIcons.clear();
    m_failed.clear();
    if (!model)
        return;
    const auto later = [this] { schedulePass(); };
    // A reset also forgets failed thumbnails, so they are tried again; plain inserts and removals
    // keep them.
    const auto reset = [this] {
        m_failed.clear();
        schedulePass();
    };
    m_modelConnections = {
        connect(model, &QAbstractItemModel::rowsInserted, this, later),
        connect(model, &QAbstractItemModel::rowsRemoved, this, later),
        connect(model, &QAbstractItemModel::layoutChanged, this, later),
        connect(model, &QAbstractItemModel::modelReset, this, reset),
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    // An empty role list means that anything may have changed. Changes of other
                    // roles alone cannot alter the icon and cost no pass.
                    if (roles.isEmpty() || roles.contains(FileListRole::Entry))
                        schedulePass();
                }),
    };
}

QAbstractItemModel *FileIconResolver::currentModel()
{
    // A view may have been given another model since the last pass; this is where that is noticed.
    if (m_view && m_view->model() != m_model.data())
        followModel(m_view->model());
    return m_model;
}

// The rows whose rectangles meet the viewport, found by bisection: list, table and grid
// views all place rows in reading order, so "above or left of the viewport" and "below or
// right of it" are both monotonic in the row number.
std::pair<int, int> FileIconResolver::rowsShown() const
{
    const QModelIndex root = m_view->rootIndex();
    const int count = m_model->rowCount(root);
    // A last row below the first means an empty range, and the pass then collects nothing.
    if (count == 0 || !m_view->isVisible())
        return {0, -1};
    const QRect port = m_view->viewport()->rect();
    const auto rectOf = [&](int row) { return m_view->visualRect(m_model->index(row, 0, root)); };
    // The second half of each test serves grids: an item left of the viewport counts as before it
    // unless it reaches below the lower edge. An invalid rectangle is neither before nor after.
    const auto before = [&](const QRect &r) { return r.isValid() && (r.bottom() < port.top() || (r.right() < port.left() && r.bottom() <= port.bottom())); };
    const auto after = [&](const QRect &r) { return r.isValid() && (r.top() > port.bottom() || (r.left() > port.right() && r.top() >= port.top())); };
    int low = 0;
    int high = count;
    while (low < high) { // first row not before the viewport
        const int middle = (low + high) / 2;
        if (before(rectOf(middle)))
            low = middle + 1;
        else
            high = middle;
    }
    const int first = low;
    // low still stands at the first shown row, so the second search covers only the rows from
    // there on.
    high = count;
    while (low < high) { // first row after the viewport
        const int middle = (low + high) / 2;
        if (after(rectOf(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    // low is now one past the last shown row: a first of 10 and a low of 30 give rows 10 to 29. If
    // both are equal the range is empty.
    return {first, std::min(low - 1, first + maxRangeRows - 1)};
}

// Adds to the pass what one row needs: results at hand are pinned, the rest become jobs. A file
// can add both an icon job and a thumbnail job.
void FileIconResolver::collectWork(const QModelIndex &index, Pass &pass) const
{
    const QVariant value = index.data(FileListRole::Entry);
    if (!value.canConvert<FileEntry>())
        return;
    const FileEntry entry = value.value<FileEntry>();
    const DriverCapabilities offered = FilesystemDrivers::capabilitiesOf(entry);
    if (!offered.testFlag(DriverCapability::LocalPaths))
        return; // rows that are not local files draw symbols and get no thumbnails
    const QUrl url = entry.url();
    if (!entry.isDirectory() && !IconCache::shared().contains(url)) {
        // Three cases for an icon the shared cache lacks: keep the pinned one, let the cache make
        // it at once when the name alone settles the type, or queue a job that looks into the
        // file.
        if (const auto it = m_pinnedIcons.constFind(url); it != m_pinnedIcons.constEnd())
            pass.pinnedIcons.insert(url, *it);
        else if (WorkspaceIcons::byName(url, false).final)
            IconCache::shared().icon(url, false);
        else
            pass.jobs.push_back({JobKind::icon, url, QPersistentModelIndex(index), {}});
    }
    if (m_thumbnailSide > 0 && !entry.isDirectory() && offered.testFlag(DriverCapability::Thumbnails)
        && thumbnailSource(url) != ThumbnailSource::none) {
        const ThumbnailCache::Key key = ThumbnailCache::keyFor(url, thumbnailPixelSize());
        // Without this check a file that yields no thumbnail would be tried again at each pass.
        // The key includes the size, so another size gets its own attempt.
        if (m_failed.contains(key))
            return;
        if (const auto it = m_pinnedThumbnails.constFind(key); it != m_pinnedThumbnails.constEnd())
            pass.pinnedThumbnails.insert(key, *it);
        else if (const auto hit = ThumbnailCache::shared().cached(key))
            pass.pinnedThumbnails.insert(key, *hit);
        else
            pass.jobs.push_back({JobKind::thumbnail, url, QPersistentModelIndex(index), key});
    }
}

// Rebuilds pins and queue from nothing for the current range. It runs while held as well;
// startJobs then leaves the queue waiting.
void FileIconResolver::runPass()
{
    QAbstractItemModel *model = currentModel();
    Pass pass;
    if (model) {
        const QModelIndex root = m_view ? m_view->rootIndex() : QModelIndex();
        const int count = model->rowCount(root);
        auto [first, last] = m_view ? rowsShown() : std::pair{std::max(m_first, 0), std::min(m_last, count - 1)};
        if (last >= first) {
            // rowsShown limits its own range, but one given through setVisibleRows is limited
            // here.
            last = std::min(last, first + maxRangeRows - 1);
            const int aheadEnd = std::min(count - 1, last + readAheadAfter);
            const int behindStart = std::max(0, first - readAheadBefore);
            for (int row = first; row <= aheadEnd; ++row) // shown rows first, then the rows below
                collectWork(model->index(row, 0, root), pass);
            // Rows above come last and nearest first. Jobs start in the order collected, so this
            // order is their priority.
            for (int row = first - 1; row >= behindStart; --row)
                collectWork(model->index(row, 0, root), pass);
        }
    }
    // Must follow the collecting, which copies from the old pins those still needed. Pins of rows
    // out of range are released here.
    m_pinnedThumbnails = std::move(pass.pinnedThumbnails);
    m_pinnedIcons = std::move(pass.pinnedIcons);

    QSet<QString> wanted;
    m_queue.clear();
    for (const Job &job : std::as_const(pass.jobs)) {
        const QString id = jobId(job.kind, job.url, job.key);
        wanted.insert(id);
        // A job under way is not queued a second time.
        if (!m_running.contains(id))
            m_queue.push_back(job);
    }
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        it->wanted = wanted.contains(it.key());
        if (!it->wanted)
            it->cancel.cancel(); // a thumbnailer process for a row scrolled away is ended
    }
    startJobs();
    updateState();
}

bool FileIconResolver::isHeld() const
{
    return m_paused || (m_view && !m_view->isVisible());
}

// Fills the free places of each kind separately, so slow thumbnails cannot hold up icons. Does
// nothing while paused or while the view is hidden.
void FileIconResolver::startJobs()
{
    if (isHeld())
        return;
    int icons = 0;
    int thumbnails = 0;
    // Cancelled jobs still count until they finish, as they may still occupy a worker.
    for (const Running &running : std::as_const(m_running))
        (running.kind == JobKind::icon ? icons : thumbnails) += 1;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        int &busy = it->kind == JobKind::icon ? icons : thumbnails;
        const int limit = it->kind == JobKind::icon ? maxIconJobs : maxThumbnailJobs;
        if (busy >= limit) {
            // Skips the job rather than stopping: one of the other kind further back may still
            // have a place.
            ++it;
            continue;
        }
        ++busy;
        startJob(*it);
        it = m_queue.erase(it);
    }
}

// Registers the job before handing it to the pool, since the finish methods look it up by its id.
// The worker functions capture plain values and no member of the resolver.
void FileIconResolver::startJob(const Job &job)
{
    const QString id = jobId(job.kind, job.url, job.key);
    Running running{job.kind, job.url, job.index, CancellationSource(), true};
    const CancellationToken token = running.cancel.token();
    m_running.insert(id, running);
    const QString path = job.url.isLocalFile() ? FileNameCodec::localPath(job.url) : QString();
    // Watchers belong to the resolver: when it goes, no result comes back to it.
    if (job.kind == JobKind::icon) {
        auto *watcher = new QFutureWatcher<QString>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
            // The watcher is sending this signal right now, so it is deleted later, after its
            // result has been read.
            watcher->deleteLater();
            finishIcon(id, watcher->result());
        });
        watcher->setFuture(WorkPool::run(WorkPool::io(), [path] { return WorkspaceIcons::sniffMimeName(path); }));
        return;
    }
    const ThumbnailSource source = thumbnailSource(job.url);
    const QSize pixels(job.key.width, job.key.height);
    const ThumbnailCache::Key key = job.key;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, key] {
        watcher->deleteLater();
        finishThumbnail(id, key, watcher->result());
    });
    watcher->setFuture(WorkPool::run(WorkPool::io(), [path, source, pixels, token] {
        return ThumbnailMaker::make(path, source, pixels, token);
    }));
}

// The worker delivers only a type name; the QIcon is made here. It goes to the shared cache even
// if the row has left the range, but is pinned and announced only if still wanted.
void FileIconResolver::finishIcon(const QString &id, const QString &mimeName)
{
    const Running running = m_running.take(id);
    const QIcon icon = WorkspaceIcons::forMimeName(mimeName);
    IconCache::shared().insert(running.url, icon);
    if (running.wanted) {
        m_pinnedIcons.insert(running.url, icon);
        announce(running.index);
    }
    startJobs();
    updateState();
}

void FileIconResolver::finishThumbnail(const QString &id, const ThumbnailCache::Key &key, const QImage &image)
{
    const Running running = m_running.take(id);
    if (!image.isNull()) {
        ThumbnailCache::shared().insert(key, image);
        if (running.wanted) {
            m_pinnedThumbnails.insert(key, image);
            announce(running.index);
        }
    } else if (!running.cancel.isCancelled()) {
        // Only a job that failed by itself is remembered. A cancelled one says nothing about the
        // file, and a later pass may queue it again.
        m_failed.insert(key);
    }
    // The finished job has left m_running, so its place can go to the next in the queue.
    startJobs();
    updateState();
}

void FileIconResolver::announce(const QPersistentModelIndex &index)
{
    // The row may have been removed while the job ran; the persistent index is then invalid.
    if (!index.isValid())
        return;
    if (m_view)
        m_view->update(index);
    Q_EMIT decorationsChanged(index);
}

// Waiting jobs that are held mean paused, even if others still run. A pending pass counts as
// resolving only when not held. The signal is sent for real changes alone.
void FileIconResolver::updateState()
{
    State state = State::idle;
    if (isHeld() && !m_queue.isEmpty())
        state = State::paused;
    else if (!m_queue.isEmpty() || !m_running.isEmpty() || (m_passTimer.isActive() && !isHeld()))
        state = State::resolving;
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

// The prefix keeps the icon job and the thumbnail job of one file apart, and the size separates
// thumbnails of one file: a key of 128 by 128 gives an id beginning with t:128x128: and then the
// URL.
QString FileIconResolver::jobId(JobKind kind, const QUrl &url, const ThumbnailCache::Key &key)
{
    if (kind == JobKind::icon)
        return QStringLiteral("i:") + url.toString();
    return QStringLiteral("t:%1x%2:").arg(key.width).arg(key.height) + url.toString();
}

} // namespace Pelk
