#pragma once

#include <QHash>

#include <deque>
#include <optional>

namespace Pelk {

// A bounded map that, when full, forgets the key inserted first. A hit does not make a key
// younger and replacing a value keeps the key's place, so the cost of a lookup is one hash
// probe and the bound holds whatever the access pattern. Not thread-safe: each owner keeps
// it on one thread.
template<typename Key, typename Value>
class FirstInsertedCache
{
public:
    explicit FirstInsertedCache(int capacity) : m_capacity(capacity) {}

    int capacity() const { return m_capacity; }
    int count() const { return int(m_values.size()); }
    bool contains(const Key &key) const { return m_values.contains(key); }

    std::optional<Value> value(const Key &key) const
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        return *it;
    }

    void insert(const Key &key, const Value &value)
    {
        if (!m_values.contains(key))
            m_order.push_back(key);
        m_values.insert(key, value);
        if (int(m_order.size()) > m_capacity) {
            const Key oldest = m_order.front();
            m_order.pop_front();
            if (!(oldest == key))
                m_values.remove(oldest);
        }
    }

    void clear()
    {
        m_values.clear();
        m_order.clear();
    }

private:
    int m_capacity;
    QHash<Key, Value> m_values;
    std::deque<Key> m_order;
};

} // namespace Pelk
