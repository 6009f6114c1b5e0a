#pragma once

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace zorvi {

// A map from text keys that keeps insertion order, with constant-time lookup.
// Entries are never removed (the model has no operation that removes one).
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    bool contains(const QString &key) const { return m_index.contains(key); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }

    const V *find(const QString &key) const {
        auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    V *find(const QString &key) {
        auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }

    // Inserts at the end, or replaces the value in place (keeping the position).
    V &insertOrAssign(const QString &key, V value) {
        if (V *existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        m_index.insert(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
        return m_entries.back().second;
    }

    void clear() {
        m_entries.clear();
        m_index.clear();
    }
    void reserve(qsizetype n) {
        m_entries.reserve(size_t(n));
        m_index.reserve(n);
    }

    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

private:
    std::vector<Entry> m_entries;
    QHash<QString, size_t> m_index;
};

} // namespace zorvi
