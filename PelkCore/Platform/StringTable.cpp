#include "StringTable.h"

#include <QHash>

#include <cstring>
#include <new>

namespace Pelk {

// One key and its value, in one block with their characters (each followed by a NUL, so that
// utf16() of a copy finds its end in place).
struct StringTable::Entry
{
    size_t hash = 0;
    QString key;
    QString ownValue;             // empty when the value is the key
    const QString *value = nullptr; // &key or &ownValue
};

struct StringTable::Array
{
    explicit Array(size_t capacity) : mask(capacity - 1), at(new std::atomic<const Entry *>[capacity]()) {}

    size_t capacity() const { return mask + 1; }

    const size_t mask;
    const std::unique_ptr<std::atomic<const Entry *>[]> at;
};

namespace {

constexpr size_t kFirstCapacity = 64;

size_t hashOf(QStringView text)
{
    return qHash(text, size_t(0));
}

// Copies text into storage, which has room for its characters and a NUL, and gives a string
// over it that owns nothing.
QString placed(char16_t *storage, QStringView text)
{
    if (!text.isEmpty())
        std::memcpy(storage, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    storage[text.size()] = u'\0';
    return QString::fromRawData(reinterpret_cast<const QChar *>(storage), text.size());
}

} // namespace

StringTable::StringTable(size_t limit) : m_limit(limit)
{
    m_arrays.push_back(std::make_unique<Array>(kFirstCapacity));
    m_current.store(m_arrays.back().get(), std::memory_order_release);
}

StringTable::~StringTable()
{
    for (Entry *entry : m_entries) {
        entry->~Entry();
        ::operator delete(static_cast<void *>(entry));
    }
}

const StringTable::Entry *StringTable::findIn(const Array &array, QStringView key, size_t hash) const
{
    for (size_t at = hash & array.mask;; at = (at + 1) & array.mask) {
        const Entry *entry = array.at[at].load(std::memory_order_acquire);
        if (!entry)
            return nullptr;
        if (entry->hash == hash && QStringView(entry->key) == key)
            return entry;
    }
}

const QString *StringTable::find(QStringView key) const
{
    const size_t hash = hashOf(key);
    const Array *array = m_current.load(std::memory_order_acquire);
    for (;;) {
        if (const Entry *entry = findIn(*array, key, hash))
            return entry->value;
        // Missed in an array that a larger one has replaced meanwhile: the key may be there.
        const Array *now = m_current.load(std::memory_order_acquire);
        if (now == array)
            return nullptr;
        array = now;
    }
}

const QString *StringTable::add(QStringView key, QStringView value)
{
    const std::lock_guard lock(m_mutex);
    return addLocked(key, value, false);
}

const QString &StringTable::intern(QStringView text)
{
    if (const QString *kept = find(text))
        return *kept;
    const std::lock_guard lock(m_mutex);
    return *addLocked(text, text, true);
}

size_t StringTable::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

const QString *StringTable::addLocked(QStringView key, QStringView value, bool valueIsKey)
{
    const size_t hash = hashOf(key);
    if (const Entry *entry = findIn(*m_current.load(std::memory_order_relaxed), key, hash))
        return entry->value;
    if (m_entries.size() >= m_limit)
        return nullptr;
    if (2 * (m_entries.size() + 1) > m_current.load(std::memory_order_relaxed)->capacity())
        grow();

    const size_t keyChars = size_t(key.size()) + 1;
    const size_t valueChars = valueIsKey ? 0 : size_t(value.size()) + 1;
    void *block = ::operator new(sizeof(Entry) + (keyChars + valueChars) * sizeof(char16_t));
    auto *entry = new (block) Entry;
    auto *characters = reinterpret_cast<char16_t *>(static_cast<char *>(block) + sizeof(Entry));
    entry->hash = hash;
    entry->key = placed(characters, key);
    if (valueIsKey) {
        entry->value = &entry->key;
    } else {
        entry->ownValue = placed(characters + keyChars, value);
        entry->value = &entry->ownValue;
    }
    m_entries.push_back(entry);

    const Array &array = *m_current.load(std::memory_order_relaxed);
    size_t at = hash & array.mask;
    while (array.at[at].load(std::memory_order_relaxed))
        at = (at + 1) & array.mask;
    array.at[at].store(entry, std::memory_order_release);
    return entry->value;
}

void StringTable::grow()
{
    const Array &old = *m_current.load(std::memory_order_relaxed);
    auto larger = std::make_unique<Array>(2 * old.capacity());
    for (const Entry *entry : m_entries) {
        size_t at = entry->hash & larger->mask;
        while (larger->at[at].load(std::memory_order_relaxed))
            at = (at + 1) & larger->mask;
        larger->at[at].store(entry, std::memory_order_relaxed);
    }
    // Published whole: the release store orders every slot written above before it.
    m_current.store(larger.get(), std::memory_order_release);
    m_arrays.push_back(std::move(larger));
}

} // namespace Pelk
