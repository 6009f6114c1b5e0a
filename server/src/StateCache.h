#pragma once
#include "Json.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorvi::server {

// Parsed synchronised states of recently active accounts. An entry is used
// only while its text is byte for byte the one the store holds now, so a write
// by another instance (or anything else) can never be answered from a stale
// copy; it only saves parsing a text the service has parsed before.
class StateCache {
public:
    explicit StateCache(std::size_t capacityBytes) : capacityBytes_(capacityBytes) {}

    // The parsed state if `storedText` is what was cached for the account.
    std::optional<Json> find(std::int64_t accountId, std::string_view storedText);

    // Whether `body` is a request already found to change nothing in `storedText`.
    bool leftUnchangedBy(std::int64_t accountId, std::string_view storedText, std::string_view body);

    // `unchangedBody`, when not empty, is a request found to change nothing in `text`.
    void put(std::int64_t accountId, std::string text, Json state, std::string unchangedBody = {});

private:
    struct Entry {
        std::int64_t accountId;
        std::string text;
        Json state;
        std::string unchangedBody;
        std::size_t bytes() const { return text.size() + unchangedBody.size(); }
    };
    using Order = std::list<std::shared_ptr<const Entry>>;

    std::shared_ptr<const Entry> entryFor(std::int64_t accountId);
    void dropOldestBeyond(std::size_t bytes);

    const std::size_t capacityBytes_;
    std::mutex mutex_;
    Order order_;  // most recently used first
    std::unordered_map<std::int64_t, Order::iterator> byAccount_;
    std::size_t bytes_ = 0;
};

}  // namespace zorvi::server
