#include "FolderSummaryCache.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Services/CoreServices.h"
#include "Sizes/SizesNode.h"
#include "Sizes/SizesSummary.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <sys/stat.h>

namespace Pelk {

namespace {

constexpr int keptFolders = 64;

ItemsSummary summarise(const QList<FileEntry> &entries)
{
    ItemsSummary summary{true, int(entries.size()), 0};
    for (const FileEntry &entry : entries) {
        if (!entry.isDirectory())
            summary.bytes += std::max<qint64>(entry.size(), 0);
    }
    return summary;
}

} // namespace

FolderSummaryCache::FolderSummaryCache(QObject *parent) : QObject(parent)
{
    if (FilesystemCacheNotifier *notifier = FilesystemCache::shared().notifier()) {
        connect(notifier, &FilesystemCacheNotifier::invalidated, this, &FolderSummaryCache::invalidate);
        connect(notifier, &FilesystemCacheNotifier::entriesChanged, this,
                [this](const QUrl &url) { noteEntriesChanged(url); });
    }
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(changeReadDelayMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &FolderSummaryCache::readChangedFolders);
}

FolderSummaryCache::~FolderSummaryCache()
{
    m_selectionWalk.cancel();
}

ItemsSummary FolderSummaryCache::readItems(const QList<QUrl> &urls, bool folderSizes, const CancellationToken &token)
{
    ItemsSummary summary{true, int(urls.size()), 0};
    for (const QUrl &url : urls) {
        token.throwIfCancelled();
        if (!url.isLocalFile()) {
            // A remote item's size is not ours to read here: "—", never a sum that leaves it out.
            summary.sizeKnown = false;
            continue;
        }
        struct stat st;
        if (::stat(FileNameCodec::encode(FileNameCodec::localPath(url)).constData(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            summary.bytes += st.st_size;
        } else if (S_ISDIR(st.st_mode) && !folderSizes) {
            summary.sizeKnown = false;
        } else if (S_ISDIR(st.st_mode)) {
            try {
                summary.bytes += SizesSummary::calculate(url, token).totalBytes;
            } catch (const SizesError &) {
                // gone meanwhile: adds nothing
            }
        }
    }
    return summary;
}

std::optional<ItemsSummary> FolderSummaryCache::listed(const QUrl &folder, const QList<FileEntry> &entries)
{
    // One listing is of one folder: its first row tells which.
    if (!entries.isEmpty()
        && entries.constFirst().url().adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash)
               != folder.adjusted(QUrl::StripTrailingSlash))
        return std::nullopt;
    return summarise(entries);
}

std::optional<ItemsSummary> FolderSummaryCache::folder(const QUrl &url, bool showHidden)
{
    const Key key{url.adjusted(QUrl::StripTrailingSlash), showHidden};
    auto it = m_folders.find(key);
    if (it == m_folders.end()) {
        if (m_folders.size() >= keptFolders)
            m_folders.clear();
        it = m_folders.insert(key, Slot{});
    }
    Slot &slot = *it;
    if ((!slot.summary || slot.stale) && !slot.reading) {
        slot.reading = true;
        slot.generation = ++m_generation;
        readFolderInto(key, slot.generation, slot.stale);
    }
    // A stale summary stands until the new one arrives, so the strip never blinks.
    return slot.summary;
}

QCoro::Task<> FolderSummaryCache::readFolderInto(Key key, quint64 generation, bool pastCache)
{
    QPointer<FolderSummaryCache> self(this);
    ItemsSummary summary;
    if (key.url.isLocalFile()) {
        try {
            // The totals of the snapshot, when there is one (kept current with every change, so
            // asking reads neither the folder nor the listing); otherwise through the listing
            // service: the file list's own listing of the folder serves (a running one is waited
            // for), and a miss places the watch whose notices keep this summary current.
            std::optional<FilesystemCache::Totals> totals;
            if (!pastCache) {
                const FilesystemCache::Key cacheKey{key.url, key.showHidden};
                QFuture<std::optional<FilesystemCache::Totals>> cached = FilesystemCache::shared().totals(cacheKey);
                totals = co_await WorkPool::joining(cached);
            }
            if (totals) {
                summary = ItemsSummary{true, int(totals->items), totals->bytes};
            } else {
                QFuture<QList<FileEntry>> listing = FilesystemActor::shared().list(key.url, key.showHidden, !pastCache);
                const QList<FileEntry> entries = co_await WorkPool::joining(listing);
                summary = summarise(entries);
            }
        } catch (...) {
            summary = {};
        }
    }
    if (!self)
        co_return;
    auto it = self->m_folders.find(key);
    if (it == self->m_folders.end() || it->generation != generation)
        co_return; // invalidated meanwhile: a newer read will tell
    it->summary = summary;
    it->reading = false;
    it->stale = false;
    Q_EMIT self->summaryChanged();
}

std::optional<ItemsSummary> FolderSummaryCache::selection(const QList<QUrl> &urls)
{
    if (urls == m_selectionURLs && (m_selection || m_selectionReading))
        return m_selection;
    m_selectionURLs = urls;
    m_selection.reset();
    m_selectionReading = true;
    m_selectionWalk.cancel();
    m_selectionWalk = CancellationSource();
    readSelection(urls, ++m_selectionGeneration);
    return std::nullopt;
}

// The quick figures first (the folders' sizes unknown), then the folders' trees summed.
QCoro::Task<> FolderSummaryCache::readSelection(QList<QUrl> urls, quint64 generation)
{
    QPointer<FolderSummaryCache> self(this);
    QFuture<ItemsSummary> read = WorkPool::run(WorkPool::io(), [urls] { return readItems(urls); });
    const ItemsSummary quick = co_await WorkPool::joining(read);
    if (!self || self->m_selectionGeneration != generation)
        co_return;
    self->m_selection = quick;
    self->m_selectionReading = !quick.sizeKnown;
    Q_EMIT self->summaryChanged();
    if (quick.sizeKnown)
        co_return;
    const CancellationToken token = self->m_selectionWalk.token();
    QFuture<ItemsSummary> walk = WorkPool::run(WorkPool::io(), [urls, token] { return readItems(urls, true, token); });
    ItemsSummary whole;
    try {
        whole = co_await WorkPool::joining(walk);
    } catch (const CancelledError &) {
        co_return; // a newer selection took over
    }
    if (!self || self->m_selectionGeneration != generation)
        co_return;
    self->m_selection = whole;
    self->m_selectionReading = false;
    Q_EMIT self->summaryChanged();
}

void FolderSummaryCache::invalidate(const QUrl &url)
{
    const QUrl folder = url.adjusted(QUrl::StripTrailingSlash);
    bool dropped = false;
    for (bool hidden : {false, true}) {
        auto it = m_folders.find(Key{folder, hidden});
        if (it == m_folders.end())
            continue;
        it->reading = false;
        it->stale = true;
        it->generation = ++m_generation;
        dropped = true;
    }
    if (dropped)
        Q_EMIT summaryChanged();
}

void FolderSummaryCache::noteEntriesChanged(const QUrl &url)
{
    const QUrl folder = url.adjusted(QUrl::StripTrailingSlash);
    for (bool hidden : {false, true}) {
        auto it = m_folders.find(Key{folder, hidden});
        if (it == m_folders.end())
            continue;
        it->behind = true;
        if (!m_changeTimer.isActive())
            m_changeTimer.start();
    }
}

void FolderSummaryCache::readChangedFolders()
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        Slot &slot = it.value();
        if (!slot.behind)
            continue;
        if (slot.reading) { // the read that runs may predate the change: once more after it
            m_changeTimer.start();
            continue;
        }
        slot.behind = false;
        slot.reading = true;
        slot.generation = ++m_generation;
        readFolderInto(it.key(), slot.generation, slot.stale);
    }
}

void FolderSummaryCache::invalidateAll()
{
    for (Slot &slot : m_folders) {
        slot.reading = false;
        slot.stale = true;
        slot.generation = ++m_generation;
    }
    // A selection's sizes may have changed as well.
    m_selectionWalk.cancel();
    m_selectionURLs.clear();
    m_selection.reset();
    m_selectionReading = false;
    ++m_selectionGeneration;
    if (!m_folders.isEmpty())
        Q_EMIT summaryChanged();
}

} // namespace Pelk
