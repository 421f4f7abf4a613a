// The hub's reader thread: the events read, the paths followed, the deliveries made.
#include "InotifyHub.h"

#include <QByteArrayView>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <utility>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

namespace {

// Events that say a watched folder is no longer what its path names.
constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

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

} // namespace

void InotifyHub::gather(Sub &sub, const char *name)
{
    if (!sub.names)
        return;
    Change &change = sub.gathered;
    if (change.whole)
        return; // nothing a name could add
    if (!name || sub.seen.size() >= maxNames) {
        change.whole = true;
        change.names.clear();
        sub.seen.clear();
        return;
    }
    QByteArray raw(name);
    if (sub.seen.insert(raw).second)
        change.names.push_back(std::move(raw));
}

void InotifyHub::readEvents(Heard &heard)
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        std::lock_guard lock(m_mutex);
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: everything may have changed, folders made meanwhile may
                // lack watches, and a followed path may name another folder by now.
                for (auto &[id, sub] : m_subs) {
                    heard.changed.push_back(id);
                    gather(sub, nullptr);
                    if (sub.recursive)
                        heard.walks.push_back({id, sub.root, false});
                    if (sub.followsPath)
                        heard.follows.push_back(id);
                }
                continue;
            }
            if (const auto w = m_watches.find(event->wd); w != m_watches.end())
                readEvent(*event, w->second, heard);
        }
    }
}

void InotifyHub::readEvent(const inotify_event &event, const Watch &watch, Heard &heard)
{
    const QByteArrayView name = event.len > 0 ? QByteArrayView(event.name, qsizetype(qstrlen(event.name))) : QByteArrayView();
    // A named subscription watches one folder: every event of its watch is about that
    // folder's children, unless it has no name (the folder itself) or says the watch ended.
    const bool named = !name.isEmpty() && !(event.mask & IN_IGNORED);
    // A folder made or moved into a tree is walked for it.
    const bool folderCame = !name.isEmpty() && (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO));
    for (quint64 id : watch.subscribers) {
        const auto s = m_subs.find(id);
        if (s == m_subs.end())
            continue;
        Sub &sub = s->second;
        if (event.wd == sub.guardWd) {
            // Beside the root only the name on the way to it counts, and only as a reason to
            // look at the path again; so does anything that befalls the guard itself.
            if (name.isEmpty() || name == QByteArrayView(sub.guardName))
                heard.follows.push_back(id);
            continue;
        }
        if (event.wd == sub.rootWd && (event.mask & kGone))
            heard.follows.push_back(id);
        if (folderCame && sub.recursive)
            heard.walks.push_back({id, childPath(watch.path, event.name), true});
        if (!name.isEmpty() && sub.relevant && !sub.relevant(name, event.mask & IN_ISDIR))
            continue;
        heard.changed.push_back(id);
        gather(sub, named ? event.name : nullptr);
    }
    if (event.mask & IN_IGNORED) {
        forgetWatch(event.wd); // `watch` goes with it
        return;
    }
    // A folder moved away takes its watches' paths with it; they are dropped, and a move
    // within the tree re-watches the folder under its new name.
    if (!name.isEmpty() && (event.mask & IN_ISDIR) && (event.mask & IN_MOVED_FROM))
        dropWatchesBelow(childPath(watch.path, event.name));
}

void InotifyHub::postFollows(const std::vector<quint64> &subscriptions)
{
    for (quint64 id : subscriptions) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_queuedFollows.insert(id).second)
                continue; // a look waits already, and will see this too
        }
        m_walks.post([this, id] { follow(id); });
    }
}

void InotifyHub::follow(quint64 id)
{
    {
        std::lock_guard lock(m_mutex);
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
        std::lock_guard lock(m_mutex);
        const auto it = m_subs.find(id);
        if (it == m_subs.end())
            return;
        root = it->second.root;
    }
    struct stat st;
    const bool there = ::stat(root.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_subs.find(id);
        if (it == m_subs.end())
            return;
        Sub &sub = it->second;
        if (there && sub.rootWd >= 0 && sub.watches.count(sub.rootWd) && st.st_dev == sub.rootDevice
            && st.st_ino == sub.rootInode)
            return; // still the folder watched
        releaseMembers(id);
        heard.changed.push_back(id);
        gather(sub, nullptr);
        if (!there)
            return; // waited for from the guard
        // Taken before the watch: a folder put there after this stat is told by the guard,
        // and found to differ then.
        sub.rootDevice = st.st_dev;
        sub.rootInode = st.st_ino;
        sub.device = st.st_dev;
    }
    const int wd = watchFolder(id, root, true);
    std::lock_guard lock(m_mutex);
    const auto it = m_subs.find(id);
    if (it == m_subs.end() || wd < 0)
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
        std::lock_guard lock(m_mutex);
        const auto it = m_subs.find(id);
        if (it == m_subs.end() || !it->second.followsPath)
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
            std::lock_guard lock(m_mutex);
            const auto it = m_subs.find(id);
            const auto watched = m_watchOfPath.find(std::string(folder.constData(), size_t(folder.size())));
            if (it == m_subs.end()
                || (watched != m_watchOfPath.end() && watched->second != it->second.guardWd
                    && it->second.watches.count(watched->second)))
                return;
        }
        const int wd = watchFolder(id, folder, true, Role::guard);
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_subs.find(id);
            if (it == m_subs.end())
                return;
            Sub &sub = it->second;
            const int old = std::exchange(sub.guardWd, wd);
            sub.guardName = name;
            if (old >= 0 && old != wd)
                releaseWatch(id, old);
        }
        // The name below it made before the guard stood would never be heard: go down.
        if (wd < 0 || folder == parent || !isFolder(childPath(folder, name.constData())))
            return;
    }
}

// Lets go of every watch of the subscription but its guard.
void InotifyHub::releaseMembers(quint64 id)
{
    Sub &sub = m_subs.at(id);
    std::vector<int> members;
    for (int wd : sub.watches) {
        if (wd != sub.guardWd)
            members.push_back(wd);
    }
    for (int wd : members)
        releaseWatch(id, wd);
    sub.rootWd = -1;
}

void InotifyHub::tellReader(quint64 id)
{
    {
        std::lock_guard lock(m_mutex);
        m_toldChanges.push_back(id);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void InotifyHub::takeToldChanges()
{
    std::vector<quint64> changed;
    {
        std::lock_guard lock(m_mutex);
        changed.swap(m_toldChanges);
        for (quint64 id : changed) {
            if (auto it = m_subs.find(id); it != m_subs.end())
                gather(it->second, nullptr);
        }
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    noteChanged(changed);
}

void InotifyHub::deliver(const std::vector<quint64> &ids)
{
    std::lock_guard delivering(m_delivering);
    for (quint64 id : ids) {
        ChangeCallback callback;
        Change change;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_subs.find(id);
            if (it == m_subs.end())
                continue; // unsubscribed meanwhile
            callback = it->second.callback;
            if (it->second.names) {
                change = std::exchange(it->second.gathered, Change{false, {}});
                it->second.seen.clear();
                if (!change.whole && change.names.empty())
                    continue; // only events that name nothing the subscriber lists
            }
        }
        callback(change);
    }
}

void InotifyHub::noteChanged(const std::vector<quint64> &changed)
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<quint64> due;
    {
        std::lock_guard lock(m_mutex);
        for (quint64 id : changed) {
            auto it = m_subs.find(id);
            if (it == m_subs.end())
                continue;
            Sub &sub = it->second;
            if (sub.pending)
                continue;
            if (now - sub.lastDelivery >= latency) {
                sub.lastDelivery = now;
                due.push_back(id);
            } else {
                sub.pending = true;
                sub.due = sub.lastDelivery + latency;
            }
        }
    }
    deliver(due);
}

int InotifyHub::nextTimeoutMs()
{
    std::lock_guard lock(m_mutex);
    auto earliest = std::chrono::steady_clock::time_point::max();
    for (const auto &[id, sub] : m_subs) {
        if (sub.pending)
            earliest = std::min(earliest, sub.due);
    }
    if (earliest == std::chrono::steady_clock::time_point::max())
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - std::chrono::steady_clock::now());
    return int(std::max<qint64>(0, wait.count()));
}

void InotifyHub::deliverDue()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<quint64> due;
    {
        std::lock_guard lock(m_mutex);
        for (auto &[id, sub] : m_subs) {
            if (sub.pending && sub.due <= now) {
                sub.pending = false;
                sub.lastDelivery = now;
                due.push_back(id);
            }
        }
    }
    deliver(due);
}

void InotifyHub::readerLoop()
{
    for (;;) {
        // Only this thread makes deliveries due, so the timeout never needs waking early.
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, nextTimeoutMs());
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
            if (m_stopped)
                return;
            takeToldChanges();
        }
        if (fds[0].revents & POLLIN) {
            Heard heard;
            readEvents(heard);
            postFollows(heard.follows);
            std::sort(heard.changed.begin(), heard.changed.end());
            heard.changed.erase(std::unique(heard.changed.begin(), heard.changed.end()), heard.changed.end());
            postWalks(heard.walks);
            noteChanged(heard.changed);
        }
        deliverDue();
    }
}

} // namespace Pelk
