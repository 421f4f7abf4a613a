#include "FolderSummaryCache.h"

#include "Sizes/SizesNode.h"
#include "Sizes/SizesSummary.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <sys/stat.h>

namespace Pelk {

FolderSummaryCache::FolderSummaryCache(QObject *parent) : QObject(parent) {}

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
