#include "ListingPatch.h"

#include "FolderChange.h"

#include "Platform/Collation.h"

#include <algorithm>
#include <vector>

namespace Pelk {

namespace {

struct Keyed
{
    FileEntry entry;
    QByteArray key;
};

QByteArray keyOf(const FileEntry &entry)
{
    return Collation::sortKey(entry.name(), Collation::Order::CaseInsensitive);
}

// Whether a (with its key) sorts before b in the listing order, ties left to the caller.
int compareListed(bool aIsFolder, const QByteArray &aKey, const FileEntry &b, const QByteArray &bKey)
{
    if (aIsFolder != b.isDirectory())
        return aIsFolder ? -1 : 1;
    return Collation::compareKeys(aKey.constData(), bKey.constData());
}

// The first place in sorted whose entry sorts after the new one (so the new one goes after
// the entries it collates equal with).
qsizetype placeOf(const QList<FileEntry> &sorted, const Keyed &added)
{
    qsizetype low = 0;
    qsizetype high = sorted.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        const FileEntry &probe = sorted[mid];
        if (compareListed(added.entry.isDirectory(), added.key, probe, keyOf(probe)) < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

} // namespace

std::optional<FileEntry> ListingPatch::find(const QList<FileEntry> &sorted, const FileEntry &probe)
{
    const QByteArray key = keyOf(probe);
    // Folders come first; the probe may name either kind.
    const auto firstFile = std::partition_point(sorted.cbegin(), sorted.cend(), [](const FileEntry &e) { return e.isDirectory(); });
    for (const auto &[begin, end] : {std::pair(sorted.cbegin(), firstFile), std::pair(firstFile, sorted.cend())}) {
        auto at = std::lower_bound(begin, end, key, [](const FileEntry &entry, const QByteArray &wanted) {
            return Collation::compareKeys(keyOf(entry).constData(), wanted.constData()) < 0;
        });
        // Names that collate alike lie together: the one with this leaf name.
        for (; at != end && keyOf(*at) == key; ++at) {
            if (at->leafName() == probe.leafName())
                return *at;
        }
    }
    return std::nullopt;
}

void ListingPatch::gather(Changes &changes, const FolderChange &change, bool showHidden)
{
    for (const FileEntry &entry : change.present) {
        if (showHidden || !change.isHidden(entry))
            changes.insert(entry.leafName(), entry);
    }
    for (const FileEntry &entry : change.vanished) {
        if (showHidden || !change.isHidden(entry))
            changes.insert(entry.leafName(), std::nullopt);
    }
}

void ListingPatch::apply(QList<FileEntry> &sorted, const Changes &changes)
{
    if (changes.isEmpty())
        return;
    sorted.removeIf([&changes](const FileEntry &entry) { return changes.contains(entry.leafName()); });
    std::vector<Keyed> added;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value())
            added.push_back({*it.value(), keyOf(*it.value())});
    }
    if (added.empty())
        return;
    std::sort(added.begin(), added.end(), [](const Keyed &a, const Keyed &b) {
        const int c = compareListed(a.entry.isDirectory(), a.key, b.entry, b.key);
        return c != 0 ? c < 0 : a.entry.leafName() < b.entry.leafName();
    });
    std::vector<qsizetype> places;
    places.reserve(added.size());
    for (const Keyed &entry : added)
        places.push_back(placeOf(sorted, entry));
    // In place, from the end: every entry moves once, and the list grows only by what is added.
    const qsizetype oldSize = sorted.size();
    sorted.resize(oldSize + qsizetype(added.size()));
    qsizetype read = oldSize - 1;
    qsizetype write = sorted.size() - 1;
    for (qsizetype i = qsizetype(added.size()) - 1; i >= 0; --i) {
        while (read >= places[size_t(i)])
            sorted[write--] = std::move(sorted[read--]);
        sorted[write--] = std::move(added[size_t(i)].entry);
    }
}

} // namespace Pelk
