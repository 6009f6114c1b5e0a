#pragma once
#include "Http.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorvi::server {

class Accounts;
class Store;

// What the arena knows of the caller this week.
struct ArenaPlayer {
    std::int64_t accountId = 0;
    std::string friendCode;
    bool optedIn = false;
    std::int64_t tier = 0;
    std::int64_t prestige = 0;
    std::int64_t week = 0;
    std::int64_t weeklyXp = 0;
    std::optional<std::int64_t> group;  // this week's, while the player is in it
};

// The league endpoints below /api/arena (/me, /leaderboard, /join, /leave),
// and the step every arena request starts with.
class Arena {
public:
    static constexpr std::string_view kFriendCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr std::size_t kFriendCodeLength = 8;

    Arena(Store& store, Accounts& accounts);

    asio::awaitable<Response> me(const Request& request);
    asio::awaitable<Response> leaderboard(const Request& request);
    asio::awaitable<Response> join(const Request& request);
    asio::awaitable<Response> leave(const Request& request);

    // Authenticates the caller, applies every week-end move still due (the
    // caller's missed ones among them, oldest first), gives a first-time
    // caller a friend code, places a player who takes part into this week's
    // group, and says where the caller stands. A plain read when nothing of
    // that is due.
    ArenaPlayer enter(const Request& request);

    Store& store() { return store_; }

private:
    Store& store_;
    Accounts& accounts_;
};

}  // namespace zorvi::server
