#include "FileListItems.h"

#include "FileRowTexts.h"
#include "Views/Git/GitStatusCache.h"

#include "Platform/Collation.h"

#include <algorithm>
#include <limits>

namespace Pelk {

std::shared_ptr<const FileListItemBlock> FileListItemBlock::make(const QList<FileEntry> &entries)
{
    return make(entries, 0, entries.size());
}

std::shared_ptr<const FileListItemBlock> FileListItemBlock::make(const QList<FileEntry> &entries, qsizetype begin,
                                                                 qsizetype end)
{
    auto block = std::make_shared<FileListItemBlock>();
    const size_t count = size_t(end - begin);
    block->items.reserve(count);
    block->keys.reserve(count * 24);
    std::vector<size_t> offsets;
    offsets.reserve(count);
    for (qsizetype i = begin; i < end; ++i) {
        const FileEntry &entry = entries[i];
        offsets.push_back(Collation::appendSortKey(entry.name, Collation::Order::Natural, block->keys));
        FileListItem item;
        item.entry = entry;
        item.extension = FileRowText::pathExtension(entry.url.fileName()).toLower();
        item.pathKey = entry.url.isLocalFile() ? GitStatusCache::pathKey(entry.url) : entry.url.toString();
        item.modifiedMs = entry.modifiedDate ? entry.modifiedDate->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        item.urlHash = qHash(entry.url);
        block->items.push_back(std::move(item));
    }
    // The key buffer no longer grows, so the items may point into it.
    for (size_t i = 0; i < offsets.size(); ++i)
        block->items[i].nameKey = block->keys.data() + offsets[i];
    return block;
}

FileListPendingBlock::FileListPendingBlock(QList<FileEntry> entries, qsizetype begin, qsizetype end)
    : m_entries(std::move(entries)), m_begin(begin), m_size(end - begin)
{
}

std::vector<FileListPendingBlockPtr> FileListPendingBlock::split(const QList<FileEntry> &entries)
{
    std::vector<FileListPendingBlockPtr> pieces;
    for (qsizetype begin = 0; begin < entries.size(); begin += maxLength) {
        const qsizetype end = std::min(entries.size(), begin + maxLength);
        pieces.push_back(std::make_shared<FileListPendingBlock>(entries, begin, end));
    }
    return pieces;
}

FileListBlockPtr FileListPendingBlock::block()
{
    std::lock_guard lock(m_mutex);
    if (!m_block) {
        m_block = FileListItemBlock::make(m_entries, m_begin, m_begin + m_size);
        m_entries = QList<FileEntry>();
    }
    return m_block;
}

void FileListPendingBlock::makeAhead()
{
    if (!m_abandoned.load(std::memory_order_relaxed))
        block();
}

namespace FileListOrdering {

namespace {

template<typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareByKey(const FileListItem &a, const FileListItem &b, FileListSortKey key)
{
    switch (key) {
    case FileListSortKey::name:
        return Collation::compareKeys(a.nameKey, b.nameKey);
    case FileListSortKey::size:
        return threeWay(a.entry.size, b.entry.size);
    case FileListSortKey::kind:
        return a.extension.compare(b.extension, Qt::CaseSensitive);
    case FileListSortKey::modified:
        return threeWay(a.modifiedMs, b.modifiedMs);
    }
    return 0;
}

} // namespace

bool before(const FileListItem &a, const FileListItem &b, const FileListSortOrder &order)
{
    const bool foldersFirst = order.key == FileListSortKey::name || order.key == FileListSortKey::kind;
    if (foldersFirst && a.entry.isDirectory != b.entry.isDirectory)
        return a.entry.isDirectory;
    const int byKey = compareByKey(a, b, order.key);
    if (byKey != 0)
        return order.direction == FileListSortDirection::ascending ? byKey < 0 : byKey > 0;
    if (order.key != FileListSortKey::name) {
        const int byName = Collation::compareKeys(a.nameKey, b.nameKey);
        if (byName != 0)
            return byName < 0;
    }
    return a.pathKey < b.pathKey;
}

bool passes(const FileListItem &item, const QString &filter)
{
    return filter.isEmpty() || item.entry.name.contains(filter, Qt::CaseInsensitive);
}

QString normalizedFilter(const QString &query)
{
    return query.trimmed();
}

FileListRows order(const std::vector<FileListBlockPtr> &blocks, const FileListSortFilter &spec)
{
    size_t total = 0;
    for (const auto &block : blocks)
        total += block->items.size();
    FileListRows rows;
    rows.reserve(total);
    for (const auto &block : blocks) {
        for (const FileListItem &item : block->items) {
            if (passes(item, spec.filter))
                rows.push_back(&item);
        }
    }
    std::sort(rows.begin(), rows.end(),
              [&spec](const FileListItem *a, const FileListItem *b) { return before(*a, *b, spec.sort); });
    return rows;
}

FileListRows merge(const FileListRows &rows, const std::vector<FileListBlockPtr> &added, const FileListSortFilter &spec)
{
    const FileListRows incoming = order(added, spec);
    FileListRows merged;
    merged.reserve(rows.size() + incoming.size());
    std::merge(rows.begin(), rows.end(), incoming.begin(), incoming.end(), std::back_inserter(merged),
               [&spec](const FileListItem *a, const FileListItem *b) { return before(*a, *b, spec.sort); });
    return merged;
}

} // namespace FileListOrdering

} // namespace Pelk
