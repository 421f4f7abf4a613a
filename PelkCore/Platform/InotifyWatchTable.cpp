#include "InotifyWatchTable.h"

#include <algorithm>

#include <sys/inotify.h>

namespace Pelk {

namespace {

bool isBelowOrSame(const QByteArray &path, const QByteArray &ancestor)
{
    return path == ancestor || (path.startsWith(ancestor) && path.size() > ancestor.size() && path[ancestor.size()] == '/');
}

} // namespace

std::string InotifyWatchTable::key(const QByteArray &path)
{
    return std::string(path.constData(), size_t(path.size()));
}

int InotifyWatchTable::shareOf(int budget, InotifyHub::Share share)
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

QByteArray InotifyWatchTable::childPath(const QByteArray &parent, const char *name)
{
    QByteArray path = parent;
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

void InotifyWatchTable::gather(Sub &sub, const char *name)
{
    if (!sub.names)
        return;
    InotifyHub::Change &change = sub.gathered;
    if (change.whole)
        return; // nothing a name could add
    if (!name || sub.seen.size() >= InotifyHub::maxNames) {
        change.whole = true;
        change.names.clear();
        sub.seen.clear();
        return;
    }
    QByteArray raw(name);
    if (sub.seen.insert(raw).second)
        change.names.push_back(std::move(raw));
}

void InotifyWatchTable::registerWatch(quint64 subscription, int wd, const QByteArray &path)
{
    Watch &watch = watches[wd];
    if (!watch.path.isEmpty() && watch.path != path) {
        // The same folder reached by another path (or moved there): its old path may name
        // another folder's watch by now.
        if (auto p = watchOfPath.find(key(watch.path)); p != watchOfPath.end() && p->second == wd)
            watchOfPath.erase(p);
    }
    watch.path = path;
    watchOfPath[key(path)] = wd;
    if (std::find(watch.subscribers.begin(), watch.subscribers.end(), subscription) == watch.subscribers.end())
        watch.subscribers.push_back(subscription);
    Sub &sub = subs[subscription];
    if (sub.watches.insert(wd).second)
        ++shareHolds[int(sub.share)][wd];
}

// Drops one subscription's hold of a watch; the watch goes when nobody holds it.
void InotifyWatchTable::releaseWatch(quint64 subscription, int wd)
{
    auto s = subs.find(subscription);
    if (s != subs.end() && s->second.watches.erase(wd)) {
        auto &holds = shareHolds[int(s->second.share)];
        if (auto h = holds.find(wd); h != holds.end() && --h->second <= 0)
            holds.erase(h);
    }
    auto w = watches.find(wd);
    if (w == watches.end())
        return;
    auto &subs = w->second.subscribers;
    subs.erase(std::remove(subs.begin(), subs.end(), subscription), subs.end());
    if (subs.empty()) {
        inotify_rm_watch(fd, wd);
        // A folder moved away keeps its old path here, which may name a new folder's watch.
        if (auto p = watchOfPath.find(key(w->second.path)); p != watchOfPath.end() && p->second == wd)
            watchOfPath.erase(p);
        watches.erase(w);
    }
}

void InotifyWatchTable::forgetWatch(int wd)
{
    auto w = watches.find(wd);
    if (w == watches.end())
        return;
    for (quint64 id : w->second.subscribers) {
        if (auto s = subs.find(id); s != subs.end())
            s->second.watches.erase(wd);
    }
    for (auto &holds : shareHolds)
        holds.erase(wd);
    if (auto p = watchOfPath.find(key(w->second.path)); p != watchOfPath.end() && p->second == wd)
        watchOfPath.erase(p);
    watches.erase(w);
}

// A folder moved out of a watched tree: the trees around it let go of its watches (their paths
// are stale). Whoever watches that folder for itself keeps its watch.
void InotifyWatchTable::dropWatchesBelow(const QByteArray &path)
{
    std::vector<std::pair<quint64, int>> released;
    for (const auto &[wd, watch] : watches) {
        if (!isBelowOrSame(watch.path, path))
            continue;
        for (quint64 id : watch.subscribers) {
            const auto s = subs.find(id);
            if (s != subs.end() && s->second.recursive && s->second.root != path && isBelowOrSame(path, s->second.root))
                released.emplace_back(id, wd);
        }
    }
    for (const auto &[id, wd] : released)
        releaseWatch(id, wd);
}

// Lets go of every watch of the subscription but its guard.
void InotifyWatchTable::releaseMembers(quint64 id)
{
    Sub &sub = subs.at(id);
    std::vector<int> members;
    for (int wd : sub.watches) {
        if (wd != sub.guardWd)
            members.push_back(wd);
    }
    for (int wd : members)
        releaseWatch(id, wd);
    sub.rootWd = -1;
}

} // namespace Pelk
