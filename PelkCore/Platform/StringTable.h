#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace Pelk {

// Strings that many threads look up at once and few add to (the type identifiers of a listing,
// the extensions that decide them): a lookup takes no lock and writes nothing shared, so the
// threads reading a large folder never wait on one another nor pass one cache line around.
//
// Each key is kept with a value (a string of its own, or the key itself when the table only
// interns). Nothing is removed or freed before the table, and every string handed out is a
// QString over the table's own storage, as a literal is: copies of it keep no reference count,
// so a value copied into thousands of entries from several threads touches no shared memory.
//
// The keys sit in an open-addressed array of pointers that is only ever added to; at half full
// a writer puts a copy twice the size in its place, and a reader that missed in an array that
// has been replaced meanwhile looks again in the new one. Writers take a lock of their own.
class StringTable
{
public:
    // limit: the most keys the table keeps (add() keeps no more).
    explicit StringTable(size_t limit = std::numeric_limits<size_t>::max());
    ~StringTable();
    StringTable(const StringTable &) = delete;
    StringTable &operator=(const StringTable &) = delete;

    // The value kept for key, or nullptr. Takes no lock. The pointer stays valid as long as the
    // table.
    const QString *find(QStringView key) const;

    // Keeps value for key and gives the value now kept for key: value, or the one kept before
    // when key was there already; nullptr when the table is full.
    const QString *add(QStringView key, QStringView value);

    // The one kept string equal to text, kept now when it is new (two calls with equal texts
    // give the same object). For a table without a limit.
    const QString &intern(QStringView text);

    size_t size() const;

private:
    struct Entry;
    struct Array;

    const Entry *findIn(const Array &array, QStringView key, size_t hash) const;
    // With m_mutex held.
    const QString *addLocked(QStringView key, QStringView value, bool valueIsKey);
    void grow();

    const size_t m_limit;
    std::atomic<const Array *> m_current{nullptr};
    mutable std::mutex m_mutex;                   // held by writers
    std::vector<std::unique_ptr<Array>> m_arrays; // every array made: readers may still hold one
    std::vector<Entry *> m_entries;
};

} // namespace Pelk
