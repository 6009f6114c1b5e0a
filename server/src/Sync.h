#pragma once
#include "Http.h"

namespace zorvi::server {

class Accounts;
class Store;

// PUT /api/sync: merges what a device sends into the account's stored state
// and answers with the merged state.
class Sync {
public:
    static constexpr std::size_t kMaxStoredBytes = 24u << 20;

    Sync(Store& store, Accounts& accounts);
    asio::awaitable<Response> put(const Request& request);

private:
    Store& store_;
    Accounts& accounts_;
};

}  // namespace zorvi::server
