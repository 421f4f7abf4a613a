#pragma once

#include "SerialQueue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <atomic>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/types.h>

namespace Pelk {

class InotifyWatchTable;

// The process's one inotify instance (the system allows only 128 per user). Subscribers name a
// folder and get a callback whenever something changes among its children, or, for a
// recursive subscription, anywhere below it: folders that appear later get watches of their
// own. The walk that watches a tree stays on the folder's file system (mounts inside are not
// entered) and runs in the background after subscribe() returns; subscribe() itself only
// places the folder's own watch. A change never walks a tree again: only a folder created or
// moved into a watched tree is walked (and everything after a lost event queue).
//
// Watches come out of a budget well under the kernel's per-user limit (a quarter of
// /proc/sys/fs/inotify/max_user_watches), split into shares: listings (one watch per listed
// folder), repositories (status of whole trees) and sizes (trees whose sizes are shown). A
// subscription spends only its own share, so a huge tree never leaves a listing without its
// watch. A folder someone already watches costs nothing more. A tree that does not fit its
// share is watched level by level from the top until the share is spent, and its coverage
// says so.
//
// Deliveries are batched per subscription: the first change after a quiet spell of 0.2 s is
// delivered at once, later ones are gathered for 0.2 s into one call. Callbacks run on the
// hub's reader thread and must return quickly (post elsewhere), never waiting for a thread
// that may be unsubscribing. A lost event queue
// (IN_Q_OVERFLOW) counts as a change everywhere.
//
// A subscription of a folder's children may ask for the names that changed: each delivery then
// names the children that were made, removed, written, changed or moved in or out since the
// last one. What no name can describe (a lost event queue, an event on the folder itself, the
// folder gone, more names than maxNames) is delivered as a whole change.
//
// A subscription of one folder (subscribe()) follows its path, not the folder first found
// there: a watch holds an inode, and a folder removed, moved away or replaced by another
// (`rm -rf F && mkdir F`, a rename over it, a fresh clone) would leave it watching nothing, or
// the wrong folder. The folder above it (or, while that is missing too, the nearest one that
// exists) is watched for the name on the way down; when the folder itself goes or that name is
// made, removed or moved, the path is looked at again. A path that names another folder now
// has the old one's watches let go and the new one watched (a tree walked again), and is
// delivered as a whole change, once the new watches stand; a path that names nothing is
// delivered as a whole change and waited for. The watch above counts as the subscription's
// own; what happens there otherwise is no change of it.
class InotifyHub
{
public:
    enum class Coverage { Unwatched, TopLevels, Full };
    enum class Share { listings, repositories, sizes };
    using Callback = std::function<void()>;

    // What changed since the last delivery.
    struct Change
    {
        bool whole = true;              // anything may have changed: names says nothing
        std::vector<QByteArray> names;  // the children named, each once (raw bytes)
    };
    using ChangeCallback = std::function<void(const Change &)>;

    // Past this many names in one delivery, the change counts as whole.
    static constexpr size_t maxNames = 4096;

    // Whether a change of the named entry (its name and whether it is a folder) concerns the
    // subscriber. Called on the reader thread with the hub's lock held: it only looks at its
    // arguments. Changes of a watched folder itself (removed, moved) always count.
    using EntryFilter = std::function<bool(QByteArrayView name, bool isFolder)>;

    // Whether a folder that a tree walk meets (its path, raw bytes) is left out with everything
    // below it: neither watched nor walked. Called on a walk's thread without the hub's lock.
    using FolderFilter = std::function<bool(const QByteArray &path)>;

    struct SubscribeOptions
    {
        bool recursive = true;
        Share share = Share::repositories;
        bool names = false; // only with recursive false: deliveries name the children
        EntryFilter relevant; // empty: every change counts
        FolderFilter skipFolder; // recursive only; empty: every folder of the tree is watched
    };

    struct Subscription
    {
        quint64 id = 0;               // 0: the folder could not be watched at all
        QFuture<Coverage> coverage;   // known once the tree walk has run
        bool isValid() const { return id != 0; }
    };

    static constexpr std::chrono::milliseconds latency{200};

    // The hub of the process's services (PlatformServices owns it).
    static InotifyHub &shared();

    // Tree walks run on walkPool (the owner's I/O pool), whoever makes the hub.
    explicit InotifyHub(QThreadPool *walkPool);
    ~InotifyHub(); // shuts down first
    InotifyHub(const InotifyHub &) = delete;
    InotifyHub &operator=(const InotifyHub &) = delete;

    // Ends the reader thread: once this returns no callback runs or starts, and subscribing
    // gives invalid subscriptions. Tree walks already queued still run, without delivering.
    void shutdown();

    Subscription subscribe(const QString &path, Callback callback);
    Subscription subscribe(const QString &path, Callback callback, SubscribeOptions options);
    Subscription subscribe(const QString &path, ChangeCallback callback, SubscribeOptions options);
    // Watches the children of exactly these folders as one subscription (no tree walk; folders
    // made later are not added), for a user that knows which folders change what it shows.
    // Watches are placed in the order given until the share is spent (coverage TopLevels then);
    // options.recursive is ignored. Invalid when no folder could be watched.
    Subscription subscribeFolders(const QStringList &paths, Callback callback, SubscribeOptions options);
    // No call starts after this returns. Called from elsewhere than a callback, it also waits
    // for a call that is running.
    void unsubscribe(quint64 id);

    // Completes when every tree walk requested so far has run.
    QFuture<void> settled();

    // Whether the hub still exists, for a subscriber that may end after it (work released on a
    // pool while the services end). Hold `mutex` shared around a call into the hub: the hub's
    // destructor takes it exclusively before it tears anything down.
    struct Life
    {
        std::shared_mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<Life> life() const { return m_life; }

    // What a subscription watches now: Full, or TopLevels once its share ran out before some
    // folder had its watch (it stays so, also for folders made later); Unwatched when it has
    // ended. A tree's first walk may still be running (see Subscription::coverage).
    Coverage coverage(quint64 id) const;

    int watchCount() const;
    int watchBudget() const;
    int watchCount(Share share) const; // watches held by the share's subscriptions
    quint64 walkCount() const;         // tree walks run so far
    int shareBudget(Share share) const;
    void setWatchBudget(int budget); // for tests of the over-budget path; shares follow

private:
    std::shared_ptr<Life> m_life = std::make_shared<Life>();

    struct Walk
    {
        quint64 subscription;
        QByteArray path;
        bool watchStart; // false when the start folder is already watched
        bool announce = false; // delivered as a change once it has run (a followed path's new tree)
    };
    // What one pass of the reader found: subscriptions changed, trees to walk, paths to look at.
    struct Heard
    {
        std::vector<quint64> changed;
        std::vector<Walk> walks;
        std::vector<quint64> follows;
    };
    enum class Role { member, guard }; // a guard's refusal leaves the coverage as it is

    // Paths are looked at on the walks' strand, never on the reader thread, which a folder on
    // a stalled mount would hold up for every subscriber.
    void postFollows(const std::vector<quint64> &subscriptions);
    void follow(quint64 subscription); // on the walks' strand
    void followPath(quint64 subscription, Heard &heard);
    void placeGuard(quint64 subscription);
    void tellReader(quint64 subscription); // a change found off the reader thread
    Coverage walkTree(const Walk &walk);
    void postWalks(const std::vector<Walk> &walks);
    // The watch placed (or shared), -1 when none could be.
    int watchFolder(quint64 subscription, const QByteArray &path, bool follow, Role role = Role::member);

    // The reader thread reads the events and makes the deliveries (InotifyReader); the tables
    // it shares with the subscribing side are InotifyWatchTable, under its one lock.
    friend class InotifyReader;

    std::unique_ptr<InotifyWatchTable> m_table;
    int m_fd = -1;
    int m_wake = -1; // an eventfd that wakes the reader: at shutdown, or when it is told of a change
    std::mutex m_delivering; // held by the reader thread while it calls subscribers
    quint64 m_nextId = 1;
    SerialQueue m_walks;
    // Walks posted and not yet started, and whether theirs is a change to deliver: while changes
    // come faster than a walk takes, one waiting walk of a folder covers them all.
    std::map<std::pair<quint64, QByteArray>, bool> m_queuedWalks;
    std::set<quint64> m_queuedFollows; // subscriptions whose path waits to be looked at
    std::vector<quint64> m_toldChanges; // found off the reader thread, for it to deliver
    std::mutex m_following; // one look at a path at a time
    std::atomic<quint64> m_walkCount{0};
    std::thread m_reader;
    std::thread::id m_readerId;
    std::atomic_bool m_stopped{false};
};

} // namespace Pelk
