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
    connect(&m_debounce, &QTimer::timeout, this, &GitStatusSource::onDebounce);
}

GitStatusSource::~GitStatusSource()
{
    stop();
}

QCoro::Task<> GitStatusSource::start()
{
    if (m_running)
        co_return;
    m_running = true;
    m_firstReadDue = true;
    updateSettled();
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
    // The first read waits for the watches, however long they take on a busy machine: begun
    // after they stand, it answers for the repository until they hear something, and neither
    // the first poll nor anyone else reads it again.
    learnLayout();
    watchOutside();
    awaitFirstWalk();
    const QFuture<void> reading = m_settledFuture;
    co_await WorkPool::joining(reading);
}

void GitStatusSource::stop()
{
    m_running = false;
    m_firstReadDue = false;
    m_readAfterRunning = false;
    m_poll.stop();
    m_debounce.stop();
    if (m_watcher)
        m_watcher->stop();
    m_watcher.reset();
    m_outside.reset();
    updateSettled();
}

QFuture<void> GitStatusSource::settled() const
{
    return m_settling ? m_settledFuture : QtFuture::makeReadyFuture();
}

void GitStatusSource::updateSettled()
{
    const bool busy = m_firstReadDue || m_readsRunning > 0;
    if (busy && !m_settling) {
        m_settling.emplace();
        m_settling->start();
        m_settledFuture = m_settling->future();
    } else if (!busy && m_settling) {
        m_settling->finish();
        m_settling.reset();
    }
}

void GitStatusSource::readWhenStanding()
{
    if (!m_running || !m_firstReadDue)
        return;
    const bool standing = m_layoutKnown && m_outsideTried && m_walkKnown;
    const bool deaf = (m_layoutKnown && !m_layoutHeard) || (m_outsideTried && !(m_outside && m_outside->hearsEverything()))
                      || (m_walkKnown && !(m_watcher && m_watcher->coverage() == InotifyHub::Coverage::Full));
    if (!standing && !deaf)
        return;
    m_firstReadDue = false;
    read(false); // its own frame holds it; settled() stays pending while it runs
}

QCoro::Task<> GitStatusSource::awaitFirstWalk()
{
    QPointer<GitStatusSource> self(this);
    const QFuture<void> walking = m_watcher->firstWalk();
    co_await WorkPool::joining(walking);
    if (!self)
        co_return;
    m_walkKnown = true;
    readWhenStanding();
}

void GitStatusSource::onDebounce()
{
    // A change heard before the first read began is one that read sees; one heard while a
    // read runs is read once it has ended.
    if (m_firstReadDue)
        return;
    if (m_readsRunning > 0)
        m_readAfterRunning = true;
    else
        refresh();
}

void GitStatusSource::poll()
{
    Q_EMIT pollDue();
    // A read under way answers for this poll: what it may miss is a change heard meanwhile,
    // which is read when it ends.
    if (m_running && !m_firstReadDue && m_readsRunning == 0 && readDue())
        refresh();
}

QCoro::Task<> GitStatusSource::learnLayout()
{
    QPointer<GitStatusSource> self(this);
    const QString top = FileNameCodec::localPath(m_root);
    QFuture<bool> asking = WorkPool::run(WorkPool::io(), [top] { return StatusWatchScope::hearsEverything(top); });
    const bool heard = co_await WorkPool::joining(asking);
    if (!self)
        co_return;
    m_layoutHeard = heard;
    m_layoutKnown = true;
    readWhenStanding();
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
    m_outsideTried = true;
    readWhenStanding();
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
    updateSettled();
}

void GitStatusSource::readEnds(const QPointer<GitStatusSource> &source)
{
    if (!source)
        return;
    --source->m_readsRunning;
    if (source->m_readsRunning == 0 && std::exchange(source->m_readAfterRunning, false) && source->m_running)
        source->refresh(); // before settled() ends: who awaits it gets that read's answer
    source->updateSettled();
}

QCoro::Task<> GitStatusSource::refresh()
{
    return read(true);
}

QCoro::Task<> GitStatusSource::read(bool findTop)
{
    const QUrl root = m_root;
    QPointer<GitStatusSource> self(this);
    const quint64 number = ++m_refreshesStarted;
    readStarts();
    // The repository and its changes from one status run, keyed for the rows off this thread.
    QFuture<Read> reading = WorkPool::run(WorkPool::io(), [service = m_service, root, findTop] {
        Read read;
        std::optional<GitService::RepoSnapshot> snapshot =
            findTop ? service->snapshotSync(root) : std::optional<GitService::RepoSnapshot>(service->snapshotAtSync(root));
        // A top elsewhere is another repository's (the root made again as a plain folder
        // inside an outer work tree): this one is gone.
        if (snapshot && LocalURL::cleanPath(snapshot->info.root) != LocalURL::cleanPath(root))
            snapshot.reset();
        if (snapshot) {
            read.repo = std::move(snapshot->info);
            read.map = keyedByPath(std::move(snapshot->entries));
        }
        return read;
    });
    std::optional<Read> read;
    QString failure;
    try {
        read = co_await WorkPool::joining(reading);
    } catch (const std::exception &error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (read)
        apply(number, std::move(*read));
    else
        applyFailure(number, failure);
    // Ended once applied: who awaits settled() finds the answer in place.
    readEnds(self);
}

void GitStatusSource::applyFailure(quint64 number, const QString &failure)
{
    m_changeHeard = true; // the next poll asks again, as it would have
    if (number > m_repoAppliedFrom) {
        m_lastError = failure;
        Q_EMIT updated();
    }
}

void GitStatusSource::apply(quint64 number, Read read)
{
    if (number < m_repoAppliedFrom)
        return;
    m_repoAppliedFrom = number;
    const bool changed = m_repo != read.repo || m_lastError.has_value();
    m_repo = std::move(read.repo);
    m_lastError.reset();
    if (number < m_statusAppliedFrom) {
        if (changed)
            Q_EMIT updated();
        return;
    }
    m_statusAppliedFrom = number;
    if (m_loaded && m_statusByPath == read.map && !changed)
        return;
    m_loaded = true;
    m_statusByPath = std::move(read.map);
    Q_EMIT updated();
}

} // namespace Pelk
