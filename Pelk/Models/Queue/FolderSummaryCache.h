#pragma once

#include "Filesystem/FileEntry.h"
#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace Pelk {

// What the status strip says about a folder or a selection: how many items, and the sum of
// the sizes of the regular files among them (unreadable items add nothing). A folder's
// entries are counted as items; a selected folder counts with everything below it, once that
// is known (sizeKnown false until then).
struct ItemsSummary
{
    bool readable = false; // false: the folder could not be listed (missing, unreadable, remote)
    int items = 0;
    qint64 bytes = 0;
    bool sizeKnown = true;
    bool operator==(const ItemsSummary &) const = default;
};

// The strip's summaries, read off the main thread and kept per folder, so that drawing the
// strip never lists a folder. A folder's summary is read once and kept until the folder
// changes: the snapshot cache's watcher announces it (the read itself goes through the cached
// listing, which places that watch), or a transfer that finished may have written into it.
// Main thread only.
class FolderSummaryCache : public QObject
{
    Q_OBJECT
public:
    // Follows FilesystemCache::shared()'s notices when it exists.
    explicit FolderSummaryCache(QObject *parent = nullptr);
    ~FolderSummaryCache() override;

    // The summary when known (the last one while a changed folder is read again); a read is
    // started when there is none or it is stale, and its end is announced with summaryChanged().
    std::optional<ItemsSummary> folder(const QUrl &url, bool showHidden);
    // The selection's summary when known for exactly these items; otherwise none, and a
    // read is started. Only the latest selection is kept. A selection holding folders is
    // first known with its size unknown, then again once the folders' trees are summed
    // (off the main thread; a newer selection stops the walk).
    std::optional<ItemsSummary> selection(const QList<QUrl> &urls);

    // Forget a folder's summary (both hidden-file settings) or every summary.
    void invalidate(const QUrl &url);
    void invalidateAll();
    // Named entries of a folder changed and its cached listing took them: its summary is read
    // again from that listing, at most once per changeReadDelayMs however often it changes.
    void noteEntriesChanged(const QUrl &url);
    static constexpr int changeReadDelayMs = 500;

    // Reads the items now, on the calling thread (the pool work): the sizes of the files and,
    // with folderSizes, of the trees below the folders; without it, a folder leaves the size
    // unknown. Throws CancelledError once token fires.
    static ItemsSummary readItems(const QList<QUrl> &urls, bool folderSizes = false, const CancellationToken &token = {});
    // A folder's summary from the rows a list has read of it (a remote tab's listing, which is
    // not ours to read again here); none when the rows are of another folder (a listing still
    // under way after a navigation).
    static std::optional<ItemsSummary> listed(const QUrl &folder, const QList<FileEntry> &entries);

Q_SIGNALS:
    void summaryChanged();

private:
    struct Key
    {
        QUrl url;
        bool showHidden = false;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.url, key.showHidden); }
    struct Slot
    {
        std::optional<ItemsSummary> summary;
        bool reading = false;
        bool stale = false; // something changed since: read again, past every cache
        bool behind = false; // named entries changed since: read again from the cached listing
        quint64 generation = 0;
    };

    QCoro::Task<> readFolderInto(Key key, quint64 generation, bool pastCache);
    void readChangedFolders();
    QCoro::Task<> readSelection(QList<QUrl> urls, quint64 generation);

    QHash<Key, Slot> m_folders;
    QTimer m_changeTimer;
    quint64 m_generation = 0;
    QList<QUrl> m_selectionURLs;
    std::optional<ItemsSummary> m_selection;
    quint64 m_selectionGeneration = 0;
    bool m_selectionReading = false;
    CancellationSource m_selectionWalk;
};

} // namespace Pelk
