#include "InotifyReader.h"

#include <QByteArrayView>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Pelk {

namespace {

// Events that say a watched folder is no longer what its path names.
constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

using Sub = InotifyWatchTable::Sub;

} // namespace

InotifyReader::InotifyReader(InotifyHub &hub) : m_hub(hub), m_table(*hub.m_table)
{
}

void InotifyReader::readEvents(InotifyHub::Heard &heard)
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_hub.m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        std::lock_guard lock(m_table.mutex);
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: everything may have changed, folders made meanwhile may
                // lack watches, and a followed path may name another folder by now.
                for (auto &[id, sub] : m_table.subs) {
                    heard.changed.push_back(id);
                    InotifyWatchTable::gather(sub, nullptr);
                    if (sub.recursive)
                        heard.walks.push_back({id, sub.root, false});
                    if (sub.followsPath)
                        heard.follows.push_back(id);
                }
                continue;
            }
            if (const auto w = m_table.watches.find(event->wd); w != m_table.watches.end())
                readEvent(*event, w->second, heard);
        }
    }
}

void InotifyReader::readEvent(const inotify_event &event, const InotifyWatchTable::Watch &watch, InotifyHub::Heard &heard)
{
    const QByteArrayView name = event.len > 0 ? QByteArrayView(event.name, qsizetype(qstrlen(event.name))) : QByteArrayView();
    // A named subscription watches one folder: every event of its watch is about that
    // folder's children, unless it has no name (the folder itself) or says the watch ended.
    const bool named = !name.isEmpty() && !(event.mask & IN_IGNORED);
    // A folder made or moved into a tree is walked for it.
    const bool folderCame = !name.isEmpty() && (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO));
    for (quint64 id : watch.subscribers) {
        const auto s = m_table.subs.find(id);
        if (s == m_table.subs.end())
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
            heard.walks.push_back({id, InotifyWatchTable::childPath(watch.path, event.name), true});
        if (!name.isEmpty() && sub.relevant && !sub.relevant(name, event.mask & IN_ISDIR))
            continue;
        heard.changed.push_back(id);
        InotifyWatchTable::gather(sub, named ? event.name : nullptr);
    }
    if (event.mask & IN_IGNORED) {
        m_table.forgetWatch(event.wd); // `watch` goes with it
        return;
    }
    // A folder moved away takes its watches' paths with it; they are dropped, and a move
    // within the tree re-watches the folder under its new name.
    if (!name.isEmpty() && (event.mask & IN_ISDIR) && (event.mask & IN_MOVED_FROM))
        m_table.dropWatchesBelow(InotifyWatchTable::childPath(watch.path, event.name));
}

void InotifyReader::takeToldChanges()
{
    std::vector<quint64> changed;
    {
        std::lock_guard lock(m_table.mutex);
        changed.swap(m_hub.m_toldChanges);
        for (quint64 id : changed) {
            if (auto it = m_table.subs.find(id); it != m_table.subs.end())
                InotifyWatchTable::gather(it->second, nullptr);
        }
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    noteChanged(changed);
}

void InotifyReader::deliver(const std::vector<quint64> &ids)
{
    std::lock_guard delivering(m_hub.m_delivering);
    for (quint64 id : ids) {
        InotifyHub::ChangeCallback callback;
        InotifyHub::Change change;
        {
            std::lock_guard lock(m_table.mutex);
            auto it = m_table.subs.find(id);
            if (it == m_table.subs.end())
                continue; // unsubscribed meanwhile
            callback = it->second.callback;
            if (it->second.names) {
                change = std::exchange(it->second.gathered, InotifyHub::Change{false, {}});
                it->second.seen.clear();
                if (!change.whole && change.names.empty())
                    continue; // only events that name nothing the subscriber lists
            }
        }
        callback(change);
    }
}

void InotifyReader::noteChanged(const std::vector<quint64> &changed)
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<quint64> due;
    {
        std::lock_guard lock(m_table.mutex);
        for (quint64 id : changed) {
            auto it = m_table.subs.find(id);
            if (it == m_table.subs.end())
                continue;
            Sub &sub = it->second;
            if (sub.pending)
                continue;
            if (now - sub.lastDelivery >= InotifyHub::latency) {
                sub.lastDelivery = now;
                due.push_back(id);
            } else {
                sub.pending = true;
                sub.due = sub.lastDelivery + InotifyHub::latency;
            }
        }
    }
    deliver(due);
}

int InotifyReader::nextTimeoutMs()
{
    std::lock_guard lock(m_table.mutex);
    auto earliest = std::chrono::steady_clock::time_point::max();
    for (const auto &[id, sub] : m_table.subs) {
        if (sub.pending)
            earliest = std::min(earliest, sub.due);
    }
    if (earliest == std::chrono::steady_clock::time_point::max())
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - std::chrono::steady_clock::now());
    return int(std::max<qint64>(0, wait.count()));
}

void InotifyReader::deliverDue()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<quint64> due;
    {
        std::lock_guard lock(m_table.mutex);
        for (auto &[id, sub] : m_table.subs) {
            if (sub.pending && sub.due <= now) {
                sub.pending = false;
                sub.lastDelivery = now;
                due.push_back(id);
            }
        }
    }
    deliver(due);
}

void InotifyReader::run()
{
    for (;;) {
        // Only this thread makes deliveries due, so the timeout never needs waking early.
        pollfd fds[2] = {{m_hub.m_fd, POLLIN, 0}, {m_hub.m_wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, nextTimeoutMs());
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_hub.m_wake, &count, sizeof count);
            if (m_hub.m_stopped)
                return;
            takeToldChanges();
        }
        if (fds[0].revents & POLLIN) {
            InotifyHub::Heard heard;
            readEvents(heard);
            m_hub.postFollows(heard.follows);
            std::sort(heard.changed.begin(), heard.changed.end());
            heard.changed.erase(std::unique(heard.changed.begin(), heard.changed.end()), heard.changed.end());
            m_hub.postWalks(heard.walks);
            noteChanged(heard.changed);
        }
        deliverDue();
    }
}

} // namespace Pelk
