/*
 * Serves the league pages of the arena: the caller's standing, the group's leaderboard, joining
 * and leaving. Each handler starts with enter(), which authenticates, brings the league up to date
 * and returns the caller's ArenaPlayer. That value is a snapshot, so join and leave apply pending
 * moves again inside their own transaction before changing anything. Write transactions lock the
 * account first, then apply the moves, then touch the player.
 */
#include "Arena.h"

#include "Accounts.h"
#include "ApiError.h"
#include "Clock.h"
#include "Crypto.h"
#include "League.h"
#include "Store.h"

#include <algorithm>

namespace zorvi::server {
namespace {

// Returns nothing when the account has no arena row yet.
std::optional<ArenaPlayer> readPlayer(Transaction& tx, std::int64_t accountId, std::int64_t now)
{
    const std::int64_t week = league::currentWeek(tx, now, league::WeekLock::None);
    // A LEFT JOIN, so a player without a row for this week is still found, with the weekly columns
    // null.
    const Rows rows = tx.query("SELECT p.friend_code, p.opted_in, p.tier, p.prestige, w.xp, w.active, w.group_id "
                               "FROM arena_players p LEFT JOIN arena_weekly w ON w.account_id = p.account_id AND w.week = ? "
                               "WHERE p.account_id = ?",
        {week, accountId});
    if (rows.empty())
        return std::nullopt;
    const Row& row = rows[0];
    ArenaPlayer player;
    player.accountId = accountId;
    player.friendCode = row.text(0);
    player.optedIn = row.integer(1) != 0;
    player.tier = row.integer(2);
    player.prestige = row.integer(3);
    player.week = week;
    player.weeklyXp = row.isNull(4) ? 0 : row.integer(4);
    // The group is set only while the weekly row is active; after leaving, the row may remain, but
    // the player counts as having no group.
    if (!row.isNull(5) && row.integer(5) != 0)
        player.group = row.integer(6);
    return player;
}

// A new player's row with a fresh friend code (drawn again on the rare clash).
void ensurePlayer(Transaction& tx, std::int64_t accountId)
{
    for (int tries = 0; tries < 16; ++tries) {
        // The insert does nothing either when the account already has a row or when the drawn code
        // is taken. The query below tells the two apart: a row means done, none means another
        // draw. An existing player thus keeps the old code.
        tx.execute("INSERT INTO arena_players (account_id, friend_code) VALUES (?, ?) ON CONFLICT DO NOTHING",
            {accountId, crypto::randomText(Arena::kFriendCodeAlphabet, Arena::kFriendCodeLength)});
        if (!tx.query("SELECT 1 FROM arena_players WHERE account_id = ?", {accountId}).empty())
            return;
    }
    throw StoreError("no free friend code found");
}

Json leagueOf(std::int64_t tier)
{
    const auto& tiers = league::tiers();
    // A tier outside the table shows the nearest league: with five tiers, -1 gives the first and 9
    // the last.
    const auto& t = tiers.at(static_cast<std::size_t>(std::clamp<std::int64_t>(tier, 0, std::int64_t(tiers.size()) - 1)));
    Json out = Json::object();
    out["name"] = t.name;
    out["symbol"] = t.symbol;
    return out;
}

Response empty()
{
    return jsonResponse(200, Json::object());
}

}  // namespace

Arena::Arena(Store& store, Accounts& accounts) : store_(store), accounts_(accounts) {}

// Tries a read first and returns its result if no moves are pending, the player exists and is
// either opted out or already in a group. Otherwise the write below does the missing steps.
ArenaPlayer Arena::enter(const Request& request)
{
    const std::int64_t accountId = accounts_.authenticate(request);
    const std::int64_t now = nowMs();
    const auto seen = store_.read([&](Transaction& tx) -> std::optional<ArenaPlayer> {
        // With moves pending the tier and group could be out of date, so nothing is read and the
        // write path takes over.
        if (league::movesPending(tx, now))
            return std::nullopt;
        return readPlayer(tx, accountId, now);
    });
    if (seen && (!seen->optedIn || seen->group))
        return *seen;
    return store_.write([&](Transaction& tx) {
        // Requests of the same account wait for each other here, so the steps below run for one at
        // a time.
        tx.lockAccount(accountId);
        league::applyPendingMoves(tx, now);
        ensurePlayer(tx, accountId);
        // value() holds because ensurePlayer has either left a row or thrown.
        ArenaPlayer player = readPlayer(tx, accountId, now).value();
        if (player.optedIn && !player.group) {
            league::place(tx, accountId, player.tier, now);
            // Read again, since the placement has given the player a group the first reading
            // lacks.
            player = readPlayer(tx, accountId, now).value();
        }
        return player;
    });
}

asio::awaitable<Response> Arena::me(const Request& request)
{
    const ArenaPlayer player = enter(request);
    Json out = Json::object();
    out["optedIn"] = player.optedIn;
    out["league"] = leagueOf(player.tier);
    out["weeklyXp"] = player.weeklyXp;
    out["prestige"] = player.prestige;
    out["friendCode"] = player.friendCode;
    co_return jsonResponse(200, out);
}

// A player without a group gets an empty list and a group size of 0, not an error.
asio::awaitable<Response> Arena::leaderboard(const Request& request)
{
    const ArenaPlayer player = enter(request);
    Json players = Json::array();
    if (player.group) {
        const Rows rows = store_.read([&](Transaction& tx) {
            // Equal XP is ordered by who reached it first, then by account id, so the order is the
            // same on each request.
            return tx.query("SELECT w.account_id, a.name, w.xp, g.tier FROM arena_weekly w "
                            "JOIN accounts a ON a.id = w.account_id JOIN arena_groups g ON g.id = w.group_id "
                            "WHERE w.group_id = ? AND w.active = 1 ORDER BY w.xp DESC, w.reached_at, w.account_id",
                {*player.group});
        });
        const auto size = static_cast<std::int64_t>(rows.size());
        for (std::int64_t i = 0; i < size; ++i) {
            const Row& row = rows[static_cast<std::size_t>(i)];
            Json entry = Json::object();
            // Ranks follow the position, so players with equal XP still get different ones.
            entry["rank"] = i + 1;
            entry["name"] = row.text(1);
            entry["xp"] = row.integer(2);
            entry["isMe"] = row.integer(0) == player.accountId;
            entry["zone"] = league::zoneName(league::zoneOf(i + 1, size, row.integer(3)));
            players.push_back(std::move(entry));
        }
    }
    Json out = Json::object();
    // Has to come before the next line, which moves the array away.
    out["groupSize"] = players.size();
    out["players"] = std::move(players);
    co_return jsonResponse(200, out);
}

// Does nothing more for a player who already takes part, so repeating the request is harmless.
asio::awaitable<Response> Arena::join(const Request& request)
{
    const ArenaPlayer player = enter(request);
    if (!player.optedIn) {
        const std::int64_t now = nowMs();
        store_.write([&](Transaction& tx) {
            tx.lockAccount(player.accountId);
            league::applyPendingMoves(tx, now);
            tx.execute("UPDATE arena_players SET opted_in = 1 WHERE account_id = ?", {player.accountId});
            // Read after the pending moves, which may have changed the tier since enter()
            // returned.
            const std::int64_t tier = tx.query("SELECT tier FROM arena_players WHERE account_id = ?", {player.accountId}).at(0).integer(0);
            league::place(tx, player.accountId, tier, now);
        });
    }
    co_return empty();
}

// Clears the opt-in and takes the player out of this week's group. The arena_players row stays,
// and with it the friend code.
asio::awaitable<Response> Arena::leave(const Request& request)
{
    const ArenaPlayer player = enter(request);
    if (player.optedIn) {
        const std::int64_t now = nowMs();
        store_.write([&](Transaction& tx) {
            tx.lockAccount(player.accountId);
            league::applyPendingMoves(tx, now);
            tx.execute("UPDATE arena_players SET opted_in = 0 WHERE account_id = ?", {player.accountId});
            league::remove(tx, player.accountId, now);
        });
    }
    co_return empty();
}

}  // namespace zorvi::server
