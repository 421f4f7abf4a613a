#include "FolderSummaryCache.h"

#include "Sizes/SizesNode.h"
#include "Sizes/SizesSummary.h"

#include "Filesystem/FolderReader.h"
#include "Filesystem/ListedBytes.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/PathNames.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QMap>
#include <QPointer>

namespace Pelk {

FolderSummaryCache::FolderSummaryCache(QObject *parent) : QObject(parent) {}

FolderSummaryCache::~FolderSummaryCache()
{
    m_selectionWalk.cancel();
}

namespace {

// The local items as a listing makes their rows (FolderReader's rule: a link counts as its
// target, a dangling link as itself), read a folder at a time; an item that is gone, or whose
// folder cannot be read, is left out.
QList<FileEntry> listedEntries(const QList<QUrl> &urls, const CancellationToken &token)
{
    QMap<QString, std::vector<QByteArray>> byFolder;
    QList<FileEntry> entries;
    for (const QUrl &url : urls) {
        const QString path = PathNames::withoutTrailingSlashes(FileNameCodec::localPath(url));
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        // The root: no folder lists it.
        if (slash == path.size() - 1) {
            entries.append(FileEntry(url, path, 0, true));
            continue;
        }
        byFolder[slash == 0 ? QStringLiteral("/") : path.left(slash)].push_back(FileNameCodec::encode(path.mid(slash + 1)));
    }
    for (auto folder = byFolder.cbegin(); folder != byFolder.cend(); ++folder) {
        token.throwIfCancelled();
        try {
            entries += FolderReader::readNamed(FileNameCodec::fileUrl(folder.key()), folder.value()).present;
        } catch (const FileSystemError &) {
            // unreadable: adds nothing
        }
    }
    return entries;
}

} // namespace

ItemsSummary FolderSummaryCache::readItems(const QList<QUrl> &urls, bool folderSizes, const CancellationToken &token)
{
    ItemsSummary summary{true, int(urls.size()), 0};
    QList<QUrl> local;
    for (const QUrl &url : urls) {
        // A remote item's size is not ours to read here: "—", never a sum that leaves it out.
        if (url.isLocalFile())
            local.append(url);
        else
            summary.sizeKnown = false;
    }
    for (const FileEntry &entry : listedEntries(local, token)) {
        token.throwIfCancelled();
        if (!entry.isDirectory()) {
            summary.bytes += ListedBytes::of(entry);
        } else if (!folderSizes) {
            summary.sizeKnown = false;
        } else {
            try {
                summary.bytes += SizesSummary::calculate(entry.url(), token).totalBytes;
            } catch (const SizesError &) {
                // gone meanwhile: adds nothing
            }
        }
    }
    return summary;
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

void FolderSummaryCache::invalidateAll()
{
    const bool known = m_selection.has_value() || m_selectionReading;
    m_selectionWalk.cancel();
    m_selectionURLs.clear();
    m_selection.reset();
    m_selectionReading = false;
    ++m_selectionGeneration;
    // The strip asks again, and so reads the selection anew.
    if (known)
        Q_EMIT summaryChanged();
}

} // namespace Pelk
