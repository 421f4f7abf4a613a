/*
 * Turns file entries into immutable blocks of items with their sort data worked out ahead, and
 * filters, orders and merges lists of pointers to those items. A block is built in two passes: the
 * first fills the items and grows the shared key and extension buffers, the second points the
 * items into them. Pending blocks put that work off until a block is asked for, once per piece.
 * The ordering functions pass plain pointers around, so the blocks must outlive every row list
 * made from them.
 */
#include "FileListItems.h"

#include "FileRowTexts.h"

#include "Platform/Collation.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pelk {

// The probe carries just the entry and its place hash. Its name key and extension are never set,
// so the index's hashing and equality have to do without them.
const FileListItem *findItem(const FileListItemIndex &index, const FileEntry &entry)
{
    FileListItem probe;
    probe.entry = entry;
    probe.placeHash = placeHash(entry);
    const auto it = index.constFind(FileListItemRef{&probe});
    return it == index.constEnd() ? nullptr : it->item;
}

const FileListItem *findItem(const FileListItemIndex &index, const QUrl &url)
{
    if (url.isEmpty() || index.isEmpty())
        return nullptr;
    return findItem(index, FileEntry(url, url.fileName()));
}

namespace {

// Fills everything of an item but its name key, whose buffer may still grow.
void prepare(FileListItem &item, QHash<QString, qsizetype> &extensionSlots, std::vector<QString> &extensions,
             std::vector<qsizetype> &extensionOfItem)
{
    // Lower-cased, so "A.JPG" and "b.jpg" share one slot, and sorting by kind can compare
    // case-sensitively.
    const QString extension = FileRowText::pathExtension(item.entry.leafName()).toLower();
    auto slot = extensionSlots.constFind(extension);
    if (slot == extensionSlots.constEnd()) {
        slot = extensionSlots.insert(extension, qsizetype(extensions.size()));
        extensions.push_back(extension);
    }
    // A slot number, not a pointer: the vector may still reallocate while later items add
    // extensions.
    extensionOfItem.push_back(*slot);
    const QDateTime &modified = item.entry.modifiedDateValue();
    // An item without a valid date gets the smallest value, so it comes first in ascending order
    // and last in descending.
    item.modifiedMs = modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    item.placeHash = placeHash(item.entry);
}

// Points the items at the block's buffers, which no longer grow.
void seal(FileListItemBlock &block, const std::vector<size_t> &keyOffsets, const std::vector<qsizetype> &extensionOfItem)
{
    for (size_t i = 0; i < block.items.size(); ++i) {
        block.items[i].nameKey = block.keys.data() + keyOffsets[i];
        block.items[i].extension = &block.extensions[size_t(extensionOfItem[i])];
    }
}

} // namespace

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
    // A starting guess per key; longer keys just make the buffer grow.
    block->keys.reserve(count * 24);
    std::vector<size_t> offsets;
    offsets.reserve(count);
    std::vector<qsizetype> extensionOfItem;
    extensionOfItem.reserve(count);
    QHash<QString, qsizetype> extensionSlots;
    for (qsizetype i = begin; i < end; ++i) {
        FileListItem item;
        item.entry = entries[i];
        offsets.push_back(Collation::appendSortKey(item.entry.name(), Collation::Order::Natural, block->keys));
        prepare(item, extensionSlots, block->extensions, extensionOfItem);
        block->items.push_back(std::move(item));
    }
    // May move the buffer, so it has to come before the items get their pointers.
    block->keys.shrink_to_fit();
    seal(*block, offsets, extensionOfItem);
    return block;
}

// Copies the finished name keys instead of collating the names again. The new block has its own
// buffers, so it does not depend on the blocks the items came from.
std::shared_ptr<const FileListItemBlock> FileListItemBlock::copyOf(const std::vector<const FileListItem *> &items)
{
    auto block = std::make_shared<FileListItemBlock>();
    block->items.reserve(items.size());
    size_t keyBytes = 0;
    for (const FileListItem *item : items)
        keyBytes += std::strlen(item->nameKey) + 1;
    block->keys.reserve(keyBytes);
    std::vector<size_t> offsets;
    offsets.reserve(items.size());
    std::vector<qsizetype> extensionOfItem;
    extensionOfItem.reserve(items.size());
    QHash<QString, qsizetype> extensionSlots;
    for (const FileListItem *from : items) {
        // Taken before the append: keys of 5 and 7 bytes, each with its closing zero, start at 0
        // and 6 and fill 14 bytes.
        offsets.push_back(block->keys.size());
        block->keys.append(from->nameKey, std::strlen(from->nameKey) + 1);
        FileListItem item;
        item.entry = from->entry;
        prepare(item, extensionSlots, block->extensions, extensionOfItem);
        block->items.push_back(std::move(item));
    }
    seal(*block, offsets, extensionOfItem);
    return block;
}

FileListPendingBlock::FileListPendingBlock(QList<FileEntry> entries, qsizetype begin, qsizetype end)
    : m_entries(std::move(entries)), m_begin(begin), m_size(end - begin)
{
}

// Each piece holds the implicitly shared list and its own range, so no entries are copied here. An
// empty list gives no pieces; one entry more than maxLength gives two, the second with a single
// entry.
std::vector<FileListPendingBlockPtr> FileListPendingBlock::split(const QList<FileEntry> &entries)
{
    std::vector<FileListPendingBlockPtr> pieces;
    for (qsizetype begin = 0; begin < entries.size(); begin += maxLength) {
        const qsizetype end = std::min(entries.size(), begin + maxLength);
        pieces.push_back(std::make_shared<FileListPendingBlock>(entries, begin, end));
    }
    return pieces;
}

// The lock is held while the block is made, so a second caller waits and gets the same block. The
// piece then lets go of its share of the entries, which are not needed again.
FileListBlockPtr FileListPendingBlock::block()
{
    std::lock_guard lock(m_mutex);
    if (!m_block) {
        m_block = FileListItemBlock::make(m_entries, m_begin, m_begin + m_size);
        m_entries = QList<FileEntry>();
    }
    return m_block;
}

// The flag is looked at once, before the work: a block already being made is finished, and block()
// itself ignores the flag.
void FileListPendingBlock::makeAhead()
{
    if (!m_abandoned.load(std::memory_order_relaxed))
        block();
}

namespace FileListOrdering {

namespace {

// Compares instead of subtracting, which would overflow with the smallest value that stands for a
// missing date.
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
        return threeWay(a.entry.size(), b.entry.size());
    case FileListSortKey::kind:
        return a.extension->compare(*b.extension, Qt::CaseSensitive);
    case FileListSortKey::modified:
        return threeWay(a.modifiedMs, b.modifiedMs);
    }
    return 0;
}

// The last word between two items the keys could not tell apart: the names as they are, then
// the folders (a list normally holds one folder, so this is rarely reached).
bool placeBefore(const FileListItem &a, const FileListItem &b)
{
    const int byName = a.entry.leafName().compare(b.entry.leafName());
    if (byName != 0)
        return byName < 0;
    return a.entry.folderURL().toString() < b.entry.folderURL().toString();
}

} // namespace

// The direction turns round the chosen key alone. Folders stay on top in both directions when
// sorting by name or kind, and ties are settled by ascending name: by size descending, two files
// of 10 bytes named "a" and "b" still show "a" first.
bool before(const FileListItem &a, const FileListItem &b, const FileListSortOrder &order)
{
    const bool foldersFirst = order.key == FileListSortKey::name || order.key == FileListSortKey::kind;
    if (foldersFirst && a.entry.isDirectory() != b.entry.isDirectory())
        return a.entry.isDirectory();
    const int byKey = compareByKey(a, b, order.key);
    if (byKey != 0)
        return order.direction == FileListSortDirection::ascending ? byKey < 0 : byKey > 0;
    if (order.key != FileListSortKey::name) {
        const int byName = Collation::compareKeys(a.nameKey, b.nameKey);
        if (byName != 0)
            return byName < 0;
    }
    return placeBefore(a, b);
}

bool passes(const FileListItem &item, const QString &filter)
{
    return filter.isEmpty() || item.entry.name().contains(filter, Qt::CaseInsensitive);
}

// A query of nothing but spaces becomes empty, which lets every item pass.
QString normalizedFilter(const QString &query)
{
    return query.trimmed();
}

FileListRows order(const FileListRows &items, const FileListSortFilter &spec)
{
    FileListRows rows;
    rows.reserve(items.size());
    for (const FileListItem *item : items) {
        if (passes(*item, spec.filter))
            rows.push_back(item);
    }
    // std::sort does not keep the order of equal items; the tie-breaks down to name and folder
    // keep the result repeatable.
    std::sort(rows.begin(), rows.end(),
              [&spec](const FileListItem *a, const FileListItem *b) { return before(*a, *b, spec.sort); });
    return rows;
}

FileListRows order(const std::vector<FileListBlockPtr> &blocks, const FileListSortFilter &spec)
{
    FileListRows items;
    size_t total = 0;
    for (const auto &block : blocks)
        total += block->items.size();
    items.reserve(total);
    for (const auto &block : blocks) {
        for (const FileListItem &item : block->items)
            items.push_back(&item);
    }
    return order(items, spec);
}

// The rows must already be filtered and sorted by the same spec, since only the added items go
// through order(). Adding 3 items to 1000 rows sorts the 3 and then makes one pass over both.
// Duplicates are kept.
FileListRows merge(const FileListRows &rows, const FileListRows &added, const FileListSortFilter &spec)
{
    const FileListRows incoming = order(added, spec);
    FileListRows merged;
    merged.reserve(rows.size() + incoming.size());
    std::merge(rows.begin(), rows.end(), incoming.begin(), incoming.end(), std::back_inserter(merged),
               [&spec](const FileListItem *a, const FileListItem *b) { return before(*a, *b, spec.sort); });
    return merged;
}

QList<FileEntry> sorted(const QList<FileEntry> &entries, const FileListSortOrder &order)
{
    const FileListBlockPtr block = FileListItemBlock::make(entries);
    QList<FileEntry> result;
    result.reserve(entries.size());
    // The parameter hides the function of the same name, hence the qualified call. The local block
    // keeps the items alive until their entries are copied out.
    for (const FileListItem *item : FileListOrdering::order({block}, {order, QString()}))
        result.push_back(item->entry);
    return result;
}

} // namespace FileListOrdering

} // namespace Pelk
