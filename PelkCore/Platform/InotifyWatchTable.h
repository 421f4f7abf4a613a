#pragma once

#include "InotifyHub.h"

#include <QByteArray>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/types.h>

namespace Pelk {

// The tables of the hub's inotify instance, which its subscribing side and its reader thread
// (InotifyReader) share under one lock: every watch with its path and its subscribers, every
// subscription with its watches and what it gathered since its last delivery, and each share's
// holds. The member functions are called with `mutex` held.
class InotifyWatchTable
{
public:
    struct Watch
    {
        QByteArray path;
        std::vector<quint64> subscribers;
    };
    struct Sub
    {
        QByteArray root; // without a trailing slash
        bool followsPath = false; // subscribe(): see the class comment
        int rootWd = -1;          // the watch of what the root's path named when last looked at
        dev_t rootDevice = 0;     // what that was
        ino_t rootInode = 0;
        int guardWd = -1;         // the nearest existing folder above the root...
        QByteArray guardName;     // ...and its name on the way down to the root
        InotifyHub::ChangeCallback callback;
        bool recursive = true;
        bool names = false;
        InotifyHub::Change gathered;               // since the last delivery (names mode)
        std::set<QByteArray> seen;     // the names in gathered
        InotifyHub::Share share = InotifyHub::Share::repositories;
        InotifyHub::EntryFilter relevant;
        InotifyHub::FolderFilter skipFolder;
        std::unordered_set<int> watches;
        dev_t device = 0;
        bool truncated = false;
        bool pending = false;
        std::chrono::steady_clock::time_point lastDelivery{};
        std::chrono::steady_clock::time_point due{};
    };

    // The watch's path as the key of watchOfPath.
    static std::string key(const QByteArray &path);
    // The share of each user, out of the whole budget; at least one watch each.
    static int shareOf(int budget, InotifyHub::Share share);
    static QByteArray childPath(const QByteArray &parent, const char *name);
    // A change for a subscription that names its children; null: a whole change.
    static void gather(Sub &sub, const char *name);

    void registerWatch(quint64 subscription, int wd, const QByteArray &path);
    // Drops one subscription's hold of a watch; the watch goes when nobody holds it.
    void releaseWatch(quint64 subscription, int wd);
    // A watch the kernel ended: nobody holds it any more.
    void forgetWatch(int wd);
    // A folder moved out of a watched tree: the trees around it let go of its watches (their
    // paths are stale). Whoever watches that folder for itself keeps its watch.
    void dropWatchesBelow(const QByteArray &path);
    // Lets go of every watch of the subscription but its guard.
    void releaseMembers(quint64 subscription);

    static constexpr int shareCount = 3;

    mutable std::mutex mutex;
    int fd = -1; // the inotify instance, whose watches releaseWatch removes
    int budget = 0;
    std::unordered_map<int, Watch> watches;
    std::unordered_map<std::string, int> watchOfPath;
    // Per share: each watch its subscriptions hold, with how many of them hold it.
    std::unordered_map<int, int> shareHolds[shareCount];
    std::unordered_map<quint64, Sub> subs;
};

} // namespace Pelk
