#pragma once
#include "Http.h"
#include "StateCache.h"

#include <optional>

namespace zorvi::server {

class Accounts;
class KnownItems;
class Store;

// PUT /api/sync: merges what a device sends into the account's stored state
// and answers with the merged state. Newly received known items earn weekly
// arena XP in the same transaction.
class Sync {
public:
    static constexpr std::size_t kMaxStoredBytes = 24u << 20;
    // Parsed states kept in memory, counted by their text.
    static constexpr std::size_t kCacheBytes = 32u << 20;

    Sync(Store& store, Accounts& accounts, const KnownItems& knownItems);
    asio::awaitable<Response> put(const Request& request);

private:
    Json parsedState(std::int64_t accountId, const std::optional<std::string>& text);

    Store& store_;
    Accounts& accounts_;
    const KnownItems& knownItems_;
    StateCache cache_;
};

}  // namespace zorvi::server
