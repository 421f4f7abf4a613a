#include "InotifyHub.h"

#include "InotifyReader.h"
#include "InotifyWatchTable.h"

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

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder above the path and the path's name in it; an empty folder above "/".
std::pair<QByteArray, QByteArray> splitLast(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0 || path == "/")
        return {};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

using Sub = InotifyWatchTable::Sub;

// Adds the folders inside `path` that a walk goes into next to `folders`: none of another
// file system mounted there, nor one its user leaves out.
void queueSubfolders(const QByteArray &path, dev_t device, const InotifyHub::FolderFilter &skip, std::deque<QByteArray> &folders)
{
    OpenFolder dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!dir.isOpen())
        return;
    while (const dirent *ent = dir.next()) {
        const char *name = ent->d_name;
        if (ent->d_type != DT_DIR && ent->d_type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (st.st_dev != device)
            continue; // another file system mounted here
        QByteArray child = InotifyWatchTable::childPath(path, name);
        if (skip && skip(child))
            continue;
        folders.push_back(std::move(child));
    }
}

} // namespace

InotifyHub &InotifyHub::shared()
{
    return PlatformServices::current().inotifyHub();
}

InotifyHub::InotifyHub(QThreadPool *walkPool)
    : m_table(std::make_unique<InotifyWatchTable>())
    , m_walks(QStringLiteral("pelk.inotify.walk"), walkPool)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_table->fd = m_fd;
    m_table->budget = budgetFromKernel();
    if (m_fd >= 0 && m_wake >= 0) {
        m_reader = std::thread([this] { InotifyReader(*this).run(); });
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
    std::lock_guard lock(m_table->mutex);
    m_table->subs.clear();
}

InotifyHub::Coverage InotifyHub::coverage(quint64 id) const
{
    std::lock_guard lock(m_table->mutex);
    const auto it = m_table->subs.find(id);
    if (it == m_table->subs.end())
        return Coverage::Unwatched;
    return it->second.truncated ? Coverage::TopLevels : Coverage::Full;
}

int InotifyHub::watchCount() const
{
    std::lock_guard lock(m_table->mutex);
    return int(m_table->watches.size());
}

int InotifyHub::watchBudget() const
{
    std::lock_guard lock(m_table->mutex);
    return m_table->budget;
}

void InotifyHub::setWatchBudget(int budget)
{
    std::lock_guard lock(m_table->mutex);
    m_table->budget = budget;
}

int InotifyHub::watchCount(Share share) const
{
    std::lock_guard lock(m_table->mutex);
    return int(m_table->shareHolds[int(share)].size());
}

int InotifyHub::shareBudget(Share share) const
{
    std::lock_guard lock(m_table->mutex);
    return InotifyWatchTable::shareOf(m_table->budget, share);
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
        std::lock_guard lock(m_table->mutex);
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
        m_table->subs.emplace(id, std::move(sub));
    }
    // The folder itself may be reached through a link; below it, links are never followed.
    const int wd = watchFolder(id, root, true);
    if (wd < 0) {
        std::lock_guard lock(m_table->mutex);
        m_table->subs.erase(id);
        return result;
    }
    {
        std::lock_guard lock(m_table->mutex);
        if (const auto it = m_table->subs.find(id); it != m_table->subs.end())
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
        std::lock_guard lock(m_table->mutex);
        id = m_nextId++;
        Sub sub;
        sub.root = FileNameCodec::encode(paths.first());
        sub.callback = [callback = std::move(callback)](const Change &) { callback(); };
        sub.recursive = false;
        sub.share = options.share;
        sub.relevant = std::move(options.relevant);
        m_table->subs.emplace(id, std::move(sub));
    }
    const auto truncated = [this, id] {
        std::lock_guard lock(m_table->mutex);
        const auto it = m_table->subs.find(id);
        return it == m_table->subs.end() || it->second.truncated;
    };
    bool any = false;
    for (const QString &path : paths) {
        any = watchFolder(id, FileNameCodec::encode(path), true) >= 0 || any;
        if (truncated())
            break;
    }
    if (!any) {
        std::lock_guard lock(m_table->mutex);
        m_table->subs.erase(id);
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
        std::lock_guard lock(m_table->mutex);
        auto it = m_table->subs.find(id);
        if (it == m_table->subs.end())
            return;
        const std::unordered_set<int> watches = it->second.watches;
        for (int wd : watches)
            m_table->releaseWatch(id, wd);
        m_table->subs.erase(it);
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
        std::lock_guard lock(m_table->mutex);
        auto it = m_table->subs.find(subscription);
        if (it == m_table->subs.end())
            return -1;
        // A folder watched already costs the kernel nothing more; a new watch is paid out of
        // the subscription's own share.
        const bool watched = m_table->watchOfPath.count(InotifyWatchTable::key(path)) != 0;
        const auto &holds = m_table->shareHolds[int(it->second.share)];
        const int share = InotifyWatchTable::shareOf(m_table->budget, it->second.share);
        if (!watched && (int(holds.size()) >= share || int(m_table->watches.size()) >= m_table->budget)) {
            if (role == Role::member)
                it->second.truncated = true;
            return -1;
        }
    }
    const int wd = inotify_add_watch(m_fd, path.constData(), mask);
    if (wd < 0) {
        if (errno == ENOSPC && role == Role::member) {
            std::lock_guard lock(m_table->mutex);
            if (auto it = m_table->subs.find(subscription); it != m_table->subs.end())
                it->second.truncated = true;
        }
        return -1;
    }
    std::lock_guard lock(m_table->mutex);
    if (!m_table->subs.count(subscription)) {
        // Unsubscribed meanwhile: keep the watch only if someone else holds it.
        auto w = m_table->watches.find(wd);
        if (w == m_table->watches.end())
            inotify_rm_watch(m_fd, wd);
        return -1;
    }
    m_table->registerWatch(subscription, wd, path);
    return wd;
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
        std::lock_guard lock(m_table->mutex);
        if (const auto queued = m_queuedWalks.find({walk.subscription, walk.path}); queued != m_queuedWalks.end()) {
            announce = queued->second;
            m_queuedWalks.erase(queued);
        }
        auto it = m_table->subs.find(walk.subscription);
        if (it == m_table->subs.end())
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
                std::lock_guard lock(m_table->mutex);
                auto it = m_table->subs.find(walk.subscription);
                if (it == m_table->subs.end())
                    return Coverage::Unwatched;
                if (it->second.truncated)
                    break;
                continue; // vanished or unreadable: nothing below it to watch
            }
        }
        first = false;
        queueSubfolders(path, device, skip, folders);
    }
    std::lock_guard lock(m_table->mutex);
    auto it = m_table->subs.find(walk.subscription);
    if (it == m_table->subs.end())
        return Coverage::Unwatched;
    return it->second.truncated ? Coverage::TopLevels : Coverage::Full;
}

void InotifyHub::postWalks(const std::vector<Walk> &walks)
{
    for (const Walk &walk : walks) {
        {
            std::lock_guard lock(m_table->mutex);
            const auto [queued, fresh] = m_queuedWalks.try_emplace({walk.subscription, walk.path}, walk.announce);
            if (!fresh) {
                queued->second = queued->second || walk.announce;
                continue; // the same walk waits already, and will see this change too
            }
        }
        m_walks.post([this, walk] { walkTree(walk); });
    }
}

void InotifyHub::postFollows(const std::vector<quint64> &subscriptions)
{
    for (quint64 id : subscriptions) {
        {
            std::lock_guard lock(m_table->mutex);
            if (!m_queuedFollows.insert(id).second)
                continue; // a look waits already, and will see this too
        }
        m_walks.post([this, id] { follow(id); });
    }
}

void InotifyHub::follow(quint64 id)
{
    {
        std::lock_guard lock(m_table->mutex);
        m_queuedFollows.erase(id);
    }
    Heard heard;
    followPath(id, heard);
    for (quint64 changed : heard.changed)
        tellReader(changed);
    postWalks(heard.walks);
}

// Looks at what the root's path names now. Another folder than the one watched, or none: the
// old one's watches go, the new one is watched (a tree walked again, told of once the walk has
// run) and the subscription is told of a whole change.
void InotifyHub::followPath(quint64 id, Heard &heard)
{
    std::lock_guard following(m_following);
    // The guard first: whatever befalls the path once it stands is heard, so what the stat
    // below finds is either current or followed by another look.
    placeGuard(id);
    QByteArray root;
    {
        std::lock_guard lock(m_table->mutex);
        const auto it = m_table->subs.find(id);
        if (it == m_table->subs.end())
            return;
        root = it->second.root;
    }
    struct stat st;
    const bool there = ::stat(root.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    {
        std::lock_guard lock(m_table->mutex);
        const auto it = m_table->subs.find(id);
        if (it == m_table->subs.end())
            return;
        Sub &sub = it->second;
        if (there && sub.rootWd >= 0 && sub.watches.count(sub.rootWd) && st.st_dev == sub.rootDevice
            && st.st_ino == sub.rootInode)
            return; // still the folder watched
        m_table->releaseMembers(id);
        heard.changed.push_back(id);
        InotifyWatchTable::gather(sub, nullptr);
        if (!there)
            return; // waited for from the guard
        // Taken before the watch: a folder put there after this stat is told by the guard,
        // and found to differ then.
        sub.rootDevice = st.st_dev;
        sub.rootInode = st.st_ino;
        sub.device = st.st_dev;
    }
    const int wd = watchFolder(id, root, true);
    std::lock_guard lock(m_table->mutex);
    const auto it = m_table->subs.find(id);
    if (it == m_table->subs.end() || wd < 0)
        return;
    it->second.rootWd = wd;
    if (it->second.recursive)
        heard.walks.push_back({id, root, false, true});
}

// Watches the nearest folder above the root that exists, for the name in it on the way down:
// that name made, removed or moved is what makes the path name another folder.
void InotifyHub::placeGuard(quint64 id)
{
    QByteArray root;
    {
        std::lock_guard lock(m_table->mutex);
        const auto it = m_table->subs.find(id);
        if (it == m_table->subs.end() || !it->second.followsPath)
            return;
        root = it->second.root;
    }
    const QByteArray parent = splitLast(root).first;
    // Bounded by the path's depth: each round goes down a folder made meanwhile.
    for (qsizetype round = 0; round <= root.count('/'); ++round) {
        auto [folder, name] = splitLast(root);
        while (!folder.isEmpty() && !isFolder(folder))
            std::tie(folder, name) = splitLast(folder);
        if (folder.isEmpty())
            return;
        {
            // A folder the subscription watches as its own (a tree reached through a link
            // that leads above it) is no guard.
            std::lock_guard lock(m_table->mutex);
            const auto it = m_table->subs.find(id);
            const auto watched = m_table->watchOfPath.find(std::string(folder.constData(), size_t(folder.size())));
            if (it == m_table->subs.end()
                || (watched != m_table->watchOfPath.end() && watched->second != it->second.guardWd
                    && it->second.watches.count(watched->second)))
                return;
        }
        const int wd = watchFolder(id, folder, true, Role::guard);
        {
            std::lock_guard lock(m_table->mutex);
            const auto it = m_table->subs.find(id);
            if (it == m_table->subs.end())
                return;
            Sub &sub = it->second;
            const int old = std::exchange(sub.guardWd, wd);
            sub.guardName = name;
            if (old >= 0 && old != wd)
                m_table->releaseWatch(id, old);
        }
        // The name below it made before the guard stood would never be heard: go down.
        if (wd < 0 || folder == parent || !isFolder(InotifyWatchTable::childPath(folder, name.constData())))
            return;
    }
}

void InotifyHub::tellReader(quint64 id)
{
    {
        std::lock_guard lock(m_table->mutex);
        m_toldChanges.push_back(id);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

} // namespace Pelk
