#include "GitStatusSource.h"

#include "Filesystem/FilesystemWatcher.h"
#include "Git/GitService.h"
#include "Git/StatusOutsideWatch.h"
#include "Git/StatusWatchScope.h"
#include "Models/AppState/LocalURL.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PathNames.h"
#include "Platform/PelkError.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Platform/PostTo.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QPointer>

namespace Pelk {

namespace {

GitStatusMap keyedByPath(QList<GitFileEntry> entries)
{
    GitStatusMap map;
    map.reserve(entries.size());
    for (GitFileEntry &entry : entries) {
        QString key = LocalURL::cleanPath(entry.url).value_or(QString()); // as GitStatusCache::pathKey
        map.insert(std::move(key), std::move(entry));
    }
    return map;
}

struct Snapshot
{
    OptionalRepoInfo repo;
    GitStatusMap map;
};

// Off the main thread: one status listing, keyed for the rows; none when it failed.
std::optional<GitStatusMap> loadStatusMap(const GitService &service, const QUrl &root)
{
    QList<GitFileEntry> entries;
    try {
        entries = service.statusSync(root);
    } catch (const std::exception &error) {
        qCInfo(lcGit, "status of %s not read: %s", qUtf8Printable(FileNameCodec::display(FileNameCodec::localPath(root))), error.what());
        return std::nullopt;
    }
    return keyedByPath(std::move(entries));
}

QString describe(const std::exception &error)
{
    if (const auto *pelkError = dynamic_cast<const PelkError *>(&error))
        return pelkError->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

GitStatusSource::GitStatusSource(GitService &service, QUrl root, GitStatusTiming timing)
    : m_service(std::make_shared<const GitService>(service))
    , m_root(std::move(root))
    , m_safetyInterval(timing.safetyInterval)
{
    m_poll.setInterval(timing.pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &GitStatusSource::poll);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(timing.debounceDelay);
    connect(&m_debounce, &QTimer::timeout, this, [this] { refresh(); });
}

GitStatusSource::~GitStatusSource()
{
    stop();
}

QCoro::Task<> GitStatusSource::start(OptionalRepoInfo known, std::optional<QList<GitFileEntry>> knownEntries)
{
    if (m_running)
        co_return;
    m_running = true;
    // The watcher calls back on its own queue and never after it has stopped, which stop()
    // does first; the queued call is dropped if the source goes meanwhile.
    // The status covers the whole work tree, so the whole tree is watched, out of the
    // repositories' share of the watch budget, but for the folders of .git it never reads.
    m_watcher = std::make_unique<FilesystemWatcher>(
        m_root,
        [this] {
            postTo(this, [this] {
                m_changeHeard = true;
                m_debounce.start();
            });
        },
        FilesystemWatcher::Scope::tree, InotifyHub::Share::repositories);
    const QByteArray top = FileNameCodec::encode(PathNames::withoutTrailingSlashes(FileNameCodec::localPath(m_root)));
    m_watcher->setSkipFolder([top](const QByteArray &folder) { return StatusWatchScope::isUnread(top, folder); });
    m_watcher->start();
    m_poll.start();
    learnLayout();
    watchOutside();
    if (known) {
        // Read by the first user just now, before the watches stood.
        m_sinceRead.start();
        const quint64 number = ++m_refreshesStarted;
        m_repoAppliedFrom = number;
        m_repo = std::move(known);
        if (knownEntries) {
            // Read with the repository, by the caller: no second status run.
            m_statusAppliedFrom = number;
            m_statusByPath = keyedByPath(std::move(*knownEntries));
            m_loaded = true;
            Q_EMIT updated();
            co_return;
        }
        Q_EMIT updated();
        co_await loadStatus(number);
    } else {
        co_await refresh();
    }
}

void GitStatusSource::stop()
{
    m_running = false;
    m_poll.stop();
    m_debounce.stop();
    if (m_watcher)
        m_watcher->stop();
    m_watcher.reset();
    m_outside.reset();
}

void GitStatusSource::poll()
{
    Q_EMIT pollDue();
    if (m_running && !m_pollInFlight && readDue())
        pollOnce();
}

QCoro::Task<> GitStatusSource::learnLayout()
{
    QPointer<GitStatusSource> self(this);
    const QString top = FileNameCodec::localPath(m_root);
    QFuture<bool> asking = WorkPool::run(WorkPool::io(), [top] { return StatusWatchScope::hearsEverything(top); });
    const bool heard = co_await WorkPool::joining(asking);
    if (self)
        self->m_layoutHeard = heard;
}

QCoro::Task<> GitStatusSource::watchOutside()
{
    QPointer<GitStatusSource> self(this);
    const quint64 number = ++m_outsideFinds;
    const QUrl root = m_root;
    QFuture<StatusOutsideWatch::Places> finding =
        WorkPool::run(WorkPool::io(), [service = m_service, root] { return StatusOutsideWatch::find(*service, root); });
    std::optional<StatusOutsideWatch::Places> places;
    try {
        places = co_await WorkPool::joining(finding);
    } catch (const std::exception &error) {
        // Unwatched, every poll reads.
        qCInfo(lcGit, "files outside %s not found: %s", qUtf8Printable(FileNameCodec::display(FileNameCodec::localPath(root))),
               error.what());
    }
    if (!self || !m_running || number != m_outsideFinds)
        co_return;
    m_outside.reset();
    if (places) {
        m_outside = std::make_unique<StatusOutsideWatch>(*places, [this] {
            postTo(this, [this] {
                m_changeHeard = true;
                m_debounce.start();
                watchOutside();
            });
        });
    }
    // A change while the files were looked for may have gone unheard.
    m_changeHeard = true;
}

bool GitStatusSource::hearsEveryChange() const
{
    return m_layoutHeard && m_watcher && m_watcher->coverage() == InotifyHub::Coverage::Full && m_outside
        && m_outside->hearsEverything();
}

bool GitStatusSource::readDue() const
{
    return m_changeHeard || !hearsEveryChange() || !m_sinceRead.isValid()
        || m_sinceRead.hasExpired(qint64(m_safetyInterval.count()));
}

OptionalRepoInfo GitStatusSource::currentRepo() const
{
    if (!m_running || !m_loaded || m_readsRunning > 0 || m_lastError || readDue())
        return std::nullopt;
    return m_repo;
}

// A change made from now on is one the next read may not see, unless the watches hear it.
void GitStatusSource::readStarts()
{
    m_changeHeard = !hearsEveryChange();
    m_sinceRead.start();
    ++m_readsRunning;
}

void GitStatusSource::readEnds(const QPointer<GitStatusSource> &source)
{
    if (source)
        --source->m_readsRunning;
}

QCoro::Task<> GitStatusSource::pollOnce()
{
    QPointer<GitStatusSource> self(this);
    m_pollInFlight = true;
    QCoro::Task<> refreshing = refresh();
    co_await std::move(refreshing);
    if (self)
        self->m_pollInFlight = false;
}

QCoro::Task<> GitStatusSource::refresh()
{
    const QUrl root = m_root;
    QPointer<GitStatusSource> self(this);
    const quint64 number = ++m_refreshesStarted;
    readStarts();
    // The repository and its changes from one status run, keyed for the rows off this thread.
    QFuture<Snapshot> reading = WorkPool::run(WorkPool::io(), [service = m_service, root] {
        Snapshot read;
        std::optional<GitService::RepoSnapshot> snapshot = service->snapshotSync(root);
        if (snapshot) {
            read.repo = std::move(snapshot->info);
            read.map = keyedByPath(std::move(snapshot->entries));
        }
        return read;
    });
    Snapshot read;
    try {
        read = co_await WorkPool::joining(reading);
        readEnds(self);
    } catch (const std::exception &error) {
        readEnds(self);
        if (self)
            self->m_changeHeard = true; // the next poll asks again, as it would have
        if (self && number > self->m_repoAppliedFrom) {
            self->m_lastError = describe(error);
            Q_EMIT self->updated();
        }
        co_return;
    }
    if (!self || number < m_repoAppliedFrom)
        co_return;
    m_repoAppliedFrom = number;
    const bool changed = m_repo != read.repo || m_lastError.has_value();
    m_repo = std::move(read.repo);
    m_lastError.reset();
    if (number < m_statusAppliedFrom) {
        if (changed)
            Q_EMIT updated();
        co_return;
    }
    m_statusAppliedFrom = number;
    if (m_loaded && m_statusByPath == read.map && !changed)
        co_return;
    m_loaded = true;
    m_statusByPath = std::move(read.map);
    Q_EMIT updated();
}

QCoro::Task<> GitStatusSource::loadStatus(quint64 number)
{
    QPointer<GitStatusSource> self(this);
    const QUrl root = m_root;
    readStarts();
    QFuture<std::optional<GitStatusMap>> loading =
        WorkPool::run(WorkPool::io(), [service = m_service, root] { return loadStatusMap(*service, root); });
    std::optional<GitStatusMap> read = co_await WorkPool::joining(loading);
    readEnds(self);
    if (!self)
        co_return;
    // A failed read reads as no changes, so badges vanish until the next good one rather
    // than showing stale ones; the next poll asks again, whatever the watches heard.
    if (!read)
        m_changeHeard = true;
    if (number < m_statusAppliedFrom)
        co_return;
    GitStatusMap map = read ? std::move(*read) : GitStatusMap();
    m_statusAppliedFrom = number;
    if (m_loaded && m_statusByPath == map)
        co_return;
    m_loaded = true;
    m_statusByPath = std::move(map);
    Q_EMIT updated();
}

} // namespace Pelk
