#include "InotifyHub.h"

#include "FileNameCodec.h"
#include "OpenFolder.h"
#include "PlatformServices.h"

#include <QFile>
#include <QPromise>
#include <QScopeGuard>

#include <algorithm>
#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;

int budgetFromKernel()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    int limit = 8192; // the kernel's old default
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int value = file.readAll().trimmed().toInt(&ok);
        if (ok && value > 0)
            limit = value;
    }
    // Other programs of the user (editors, indexers) need watches too.
    return std::max(64, limit / 4);
}

std::string key(const QByteArray &path)
{
    return std::string(path.constData(), size_t(path.size()));
}

// The share of each user, out of the whole budget; at least one watch each.
int shareOf(int budget, InotifyHub::Share share)
{
    switch (share) {
    case InotifyHub::Share::listings:
        return std::max(1, budget / 8);
    case InotifyHub::Share::repositories:
        return std::max(1, budget / 2);
    case InotifyHub::Share::sizes:
        return std::max(1, budget - budget / 8 - budget / 2);
    }
    return 1;
}

bool isBelowOrSame(const QByteArray &path, const QByteArray &ancestor)
{
    return path == ancestor || (path.startsWith(ancestor) && path.size() > ancestor.size() && path[ancestor.size()] == '/');
}

QFuture<InotifyHub::Coverage> readyCoverage(InotifyHub::Coverage coverage)
{
    QPromise<InotifyHub::Coverage> done;
    done.start();
    done.addResult(coverage);
    done.finish();
    return done.future();
}

// The path without the slashes that may end it ("/" stays).
QByteArray withoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

QByteArray InotifyHub::childPath(const QByteArray &parent, const char *name)
{
    QByteArray path = parent;
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

InotifyHub &InotifyHub::shared()
{
    return PlatformServices::current().inotifyHub();
}

InotifyHub::InotifyHub(QThreadPool *walkPool) : m_walks(QStringLiteral("pelk.inotify.walk"), walkPool)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_budget = budgetFromKernel();
    if (m_fd >= 0 && m_wake >= 0) {
        m_reader = std::thread([this] { readerLoop(); });
        m_readerId = m_reader.get_id();
    } else {
        m_stopped = true;
    }
}

InotifyHub::~InotifyHub()
{
    {
        std::unique_lock lock(m_life->mutex);
        m_life->alive = false;
    }
    shutdown();
    // Walks still queued look their subscriptions up under the mutex; none is left. A hub that
    // never walked a tree (only folders' own children watched) has none to wait for.
    if (m_walks.wasUsed())
        WorkPool::waitFor(m_walks.run([] {}));
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_wake >= 0)
        ::close(m_wake);
}

void InotifyHub::shutdown()
{
    if (!m_stopped.exchange(true)) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_reader.join();
    }
    std::lock_guard lock(m_mutex);
    m_subs.clear();
}

InotifyHub::Coverage InotifyHub::coverage(quint64 id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_subs.find(id);
    if (it == m_subs.end())
        return Coverage::Unwatched;
    return it->second.truncated ? Coverage::TopLevels : Coverage::Full;
}

int InotifyHub::watchCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_watches.size());
}

int InotifyHub::watchBudget() const
{
    std::lock_guard lock(m_mutex);
    return m_budget;
}

void InotifyHub::setWatchBudget(int budget)
{
    std::lock_guard lock(m_mutex);
    m_budget = budget;
}

int InotifyHub::watchCount(Share share) const
{
    std::lock_guard lock(m_mutex);
    return int(m_shareHolds[int(share)].size());
}

int InotifyHub::shareBudget(Share share) const
{
    std::lock_guard lock(m_mutex);
    return shareOf(m_budget, share);
}

InotifyHub::Subscription InotifyHub::subscribe(const QString &path, Callback callback)
{
    return subscribe(path, std::move(callback), SubscribeOptions());
}

InotifyHub::Subscription InotifyHub::subscribe(const QString &path, Callback callback, SubscribeOptions options)
{
    options.names = false;
    return subscribe(path, ChangeCallback([callback = std::move(callback)](const Change &) { callback(); }), options);
}

InotifyHub::Subscription InotifyHub::subscribe(const QString &path, ChangeCallback callback, SubscribeOptions options)
{
    Subscription result;
    if (m_stopped)
        return result;
    const QByteArray root = withoutTrailingSlashes(FileNameCodec::encode(path));
    struct stat st;
    if (::stat(root.constData(), &st) != 0)
        return result;

    quint64 id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        Sub sub;
        sub.root = root;
        sub.followsPath = root != "/" && S_ISDIR(st.st_mode);
        sub.rootDevice = st.st_dev;
        sub.rootInode = st.st_ino;
        sub.callback = std::move(callback);
        sub.gathered.whole = false; // nothing gathered yet
        sub.recursive = options.recursive;
        sub.names = options.names && !options.recursive;
        sub.share = options.share;
        sub.relevant = std::move(options.relevant);
        sub.skipFolder = std::move(options.skipFolder);
        sub.device = st.st_dev;
        m_subs.emplace(id, std::move(sub));
    }
    // The folder itself may be reached through a link; below it, links are never followed.
    const int wd = watchFolder(id, root, true);
    if (wd < 0) {
        std::lock_guard lock(m_mutex);
        m_subs.erase(id);
        return result;
    }
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_subs.find(id); it != m_subs.end())
            it->second.rootWd = wd;
    }
    // Once the folder above stands watched, the path is looked at again: a folder replaced
    // since the stat above is followed (and told of) like one replaced later.
    Heard heard;
    followPath(id, heard);
    for (quint64 changed : heard.changed)
        tellReader(changed);
    postWalks(heard.walks);
    result.id = id;
    if (options.recursive && S_ISDIR(st.st_mode)) {
        Walk walk{id, root, false};
        result.coverage = m_walks.run([this, walk] { return walkTree(walk); });
    } else {
        result.coverage = readyCoverage(Coverage::Full);
    }
    return result;
}

InotifyHub::Subscription InotifyHub::subscribeFolders(const QStringList &paths, Callback callback, SubscribeOptions options)
{
    Subscription result;
    if (m_stopped || paths.isEmpty())
        return result;
    quint64 id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        Sub sub;
        sub.root = FileNameCodec::encode(paths.first());
        sub.callback = [callback = std::move(callback)](const Change &) { callback(); };
        sub.recursive = false;
        sub.share = options.share;
        sub.relevant = std::move(options.relevant);
        m_subs.emplace(id, std::move(sub));
    }
    const auto truncated = [this, id] {
        std::lock_guard lock(m_mutex);
        const auto it = m_subs.find(id);
        return it == m_subs.end() || it->second.truncated;
    };
    bool any = false;
    for (const QString &path : paths) {
        any = watchFolder(id, FileNameCodec::encode(path), true) >= 0 || any;
        if (truncated())
            break;
    }
    if (!any) {
        std::lock_guard lock(m_mutex);
        m_subs.erase(id);
        return result;
    }
    const Coverage coverage = truncated() ? Coverage::TopLevels : Coverage::Full;
    result.id = id;
    result.coverage = readyCoverage(coverage);
    return result;
}

void InotifyHub::unsubscribe(quint64 id)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_subs.find(id);
        if (it == m_subs.end())
            return;
        const std::unordered_set<int> watches = it->second.watches;
        for (int wd : watches)
            releaseWatch(id, wd);
        m_subs.erase(it);
    }
    // A call chosen before the subscription went may be about to start: wait it out. Every
    // later one looks the subscription up again and finds it gone.
    if (std::this_thread::get_id() != m_readerId)
        std::lock_guard wait(m_delivering);
}

QFuture<void> InotifyHub::settled()
{
    return m_walks.run([] {});
}

int InotifyHub::watchFolder(quint64 subscription, const QByteArray &path, bool follow, Role role)
{
    uint32_t mask = kMask;
    if (!follow)
        mask |= IN_DONT_FOLLOW | IN_ONLYDIR;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_subs.find(subscription);
        if (it == m_subs.end())
            return -1;
        // A folder watched already costs the kernel nothing more; a new watch is paid out of
        // the subscription's own share.
        const bool watched = m_watchOfPath.count(key(path)) != 0;
        const auto &holds = m_shareHolds[int(it->second.share)];
        if (!watched && (int(holds.size()) >= shareOf(m_budget, it->second.share) || int(m_watches.size()) >= m_budget)) {
            if (role == Role::member)
                it->second.truncated = true;
            return -1;
        }
    }
    const int wd = inotify_add_watch(m_fd, path.constData(), mask);
    if (wd < 0) {
        if (errno == ENOSPC && role == Role::member) {
            std::lock_guard lock(m_mutex);
            if (auto it = m_subs.find(subscription); it != m_subs.end())
                it->second.truncated = true;
        }
        return -1;
    }
    std::lock_guard lock(m_mutex);
    if (!m_subs.count(subscription)) {
        // Unsubscribed meanwhile: keep the watch only if someone else holds it.
        auto w = m_watches.find(wd);
        if (w == m_watches.end())
            inotify_rm_watch(m_fd, wd);
        return -1;
    }
    registerWatch(subscription, wd, path);
    return wd;
}

void InotifyHub::registerWatch(quint64 subscription, int wd, const QByteArray &path)
{
    Watch &watch = m_watches[wd];
    if (!watch.path.isEmpty() && watch.path != path) {
        // The same folder reached by another path (or moved there): its old path may name
        // another folder's watch by now.
        if (auto p = m_watchOfPath.find(key(watch.path)); p != m_watchOfPath.end() && p->second == wd)
            m_watchOfPath.erase(p);
    }
    watch.path = path;
    m_watchOfPath[key(path)] = wd;
    if (std::find(watch.subscribers.begin(), watch.subscribers.end(), subscription) == watch.subscribers.end())
        watch.subscribers.push_back(subscription);
    Sub &sub = m_subs[subscription];
    if (sub.watches.insert(wd).second)
        ++m_shareHolds[int(sub.share)][wd];
}

// Drops one subscription's hold of a watch; the watch goes when nobody holds it.
void InotifyHub::releaseWatch(quint64 subscription, int wd)
{
    auto s = m_subs.find(subscription);
    if (s != m_subs.end() && s->second.watches.erase(wd)) {
        auto &holds = m_shareHolds[int(s->second.share)];
        if (auto h = holds.find(wd); h != holds.end() && --h->second <= 0)
            holds.erase(h);
    }
    auto w = m_watches.find(wd);
    if (w == m_watches.end())
        return;
    auto &subs = w->second.subscribers;
    subs.erase(std::remove(subs.begin(), subs.end(), subscription), subs.end());
    if (subs.empty()) {
        inotify_rm_watch(m_fd, wd);
        // A folder moved away keeps its old path here, which may name a new folder's watch.
        if (auto p = m_watchOfPath.find(key(w->second.path)); p != m_watchOfPath.end() && p->second == wd)
            m_watchOfPath.erase(p);
        m_watches.erase(w);
    }
}

void InotifyHub::forgetWatch(int wd)
{
    auto w = m_watches.find(wd);
    if (w == m_watches.end())
        return;
    for (quint64 id : w->second.subscribers) {
        if (auto s = m_subs.find(id); s != m_subs.end())
            s->second.watches.erase(wd);
    }
    for (auto &holds : m_shareHolds)
        holds.erase(wd);
    if (auto p = m_watchOfPath.find(key(w->second.path)); p != m_watchOfPath.end() && p->second == wd)
        m_watchOfPath.erase(p);
    m_watches.erase(w);
}

// A folder moved out of a watched tree: the trees around it let go of its watches (their paths
// are stale). Whoever watches that folder for itself keeps its watch.
void InotifyHub::dropWatchesBelow(const QByteArray &path)
{
    std::vector<std::pair<quint64, int>> released;
    for (const auto &[wd, watch] : m_watches) {
        if (!isBelowOrSame(watch.path, path))
            continue;
        for (quint64 id : watch.subscribers) {
            const auto s = m_subs.find(id);
            if (s != m_subs.end() && s->second.recursive && s->second.root != path && isBelowOrSame(path, s->second.root))
                released.emplace_back(id, wd);
        }
    }
    for (const auto &[id, wd] : released)
        releaseWatch(id, wd);
}

quint64 InotifyHub::walkCount() const
{
    return m_walkCount.load();
}

InotifyHub::Coverage InotifyHub::walkTree(const Walk &walk)
{
    ++m_walkCount;
    dev_t device;
    FolderFilter skip;
    bool announce = walk.announce;
    {
        std::lock_guard lock(m_mutex);
        if (const auto queued = m_queuedWalks.find({walk.subscription, walk.path}); queued != m_queuedWalks.end()) {
            announce = queued->second;
            m_queuedWalks.erase(queued);
        }
        auto it = m_subs.find(walk.subscription);
        if (it == m_subs.end())
            return Coverage::Unwatched;
        device = it->second.device;
        skip = it->second.skipFolder;
    }
    // A followed path's new tree is told of once it stands watched.
    const auto told = qScopeGuard([this, &walk, announce] {
        if (announce)
            tellReader(walk.subscription);
    });
    // A folder made or moved in later is met here first.
    if (walk.watchStart && skip && skip(walk.path))
        return coverage(walk.subscription);
    // Breadth first, so a tree that overruns the budget keeps its top levels.
    std::deque<QByteArray> folders{walk.path};
    bool first = true;
    while (!folders.empty()) {
        const QByteArray path = std::move(folders.front());
        folders.pop_front();
        if (!first || walk.watchStart) {
            if (watchFolder(walk.subscription, path, false) < 0) {
                std::lock_guard lock(m_mutex);
                auto it = m_subs.find(walk.subscription);
                if (it == m_subs.end())
                    return Coverage::Unwatched;
                if (it->second.truncated)
                    break;
                continue; // vanished or unreadable: nothing below it to watch
            }
        }
        first = false;
        OpenFolder dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!dir.isOpen())
            continue;
        while (const dirent *ent = dir.next()) {
            const char *name = ent->d_name;
            if (ent->d_type != DT_DIR && ent->d_type != DT_UNKNOWN)
                continue;
            struct stat st;
            if (fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0 || !S_ISDIR(st.st_mode))
                continue;
            if (st.st_dev != device)
                continue; // another file system mounted here
            QByteArray child = childPath(path, name);
            if (skip && skip(child))
                continue;
            folders.push_back(std::move(child));
        }
    }
    std::lock_guard lock(m_mutex);
    auto it = m_subs.find(walk.subscription);
    if (it == m_subs.end())
        return Coverage::Unwatched;
    return it->second.truncated ? Coverage::TopLevels : Coverage::Full;
}

void InotifyHub::postWalks(const std::vector<Walk> &walks)
{
    for (const Walk &walk : walks) {
        {
            std::lock_guard lock(m_mutex);
            const auto [queued, fresh] = m_queuedWalks.try_emplace({walk.subscription, walk.path}, walk.announce);
            if (!fresh) {
                queued->second = queued->second || walk.announce;
                continue; // the same walk waits already, and will see this change too
            }
        }
        m_walks.post([this, walk] { walkTree(walk); });
    }
}

} // namespace Pelk
