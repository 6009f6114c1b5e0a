#pragma once
#include "Http.h"

namespace zorvi::server {

class Arena;

// Friends by friend code, below /api/arena/friends. A request and the
// friendship it becomes are one row (at most one per pair of accounts), whose
// id the client passes back.
class Friends {
public:
    static constexpr std::int64_t kMaxFriends = 200;
    static constexpr std::int64_t kMaxOutgoing = 50;
    // Lookups of codes that belong to nobody, per hour, per account and per client address.
    static constexpr std::int64_t kUnknownCodesPerHour = 10;

    explicit Friends(Arena& arena);
    asio::awaitable<Response> list(const Request& request);
    asio::awaitable<Response> request(const Request& request);
    asio::awaitable<Response> respond(const Request& request);
    asio::awaitable<Response> remove(const Request& request);

private:
    Arena& arena_;
};

}  // namespace zorvi::server
