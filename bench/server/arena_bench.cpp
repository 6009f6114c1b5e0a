// The arena's figures on the real zorvi-server, each next to its peer in the
// same run:
//   GET /api/arena/leaderboard and GET /api/arena/me (64 players, 64 connections)  vs  GET /healthz (wrk, 4 threads)
//   the week-end move of 100,000 opted-in players in 3,334 groups                  vs  one bare UPDATE of the same rows
// The store is SQLite, or PostgreSQL with ZORVI_TEST_STORE=postgresql (inside pg_virtualenv).
#include "Clock.h"
#include "League.h"
#include "Store.h"
#include "ServerBenchKit.h"
#include "support/TestClient.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <regex>

using namespace zorvi::server;
using namespace zorvi::server::test;
using namespace zorvi::server::bench;

namespace {

// The number of rows fillLeague writes to each per-player table, and the base from which the group
// count, the last group's size and the expected moves are derived.
constexpr std::int64_t kPlayers = 100'000;
// Rounds up so that the players left over get a group of their own: 100,029 / 30 gives 3,334, of
// which 3,333 are full and the last holds 10.
constexpr std::int64_t kGroups = (kPlayers + 29) / 30;  // 3,334

// `atLeast` picks the direction of the goal: true for throughput shares, where more is better,
// false for time ratios, where less is. A value equal to the goal passes either way.
bool report(const char* what, double value, double goal, bool atLeast)
{
    const bool ok = atLeast ? value >= goal : value <= goal;
    std::printf("%-62s %10.2f  goal %s %.2f  %s\n", what, value, atLeast ? ">=" : "<=", goal, ok ? "ok" : "MISSED");
    return ok;
}

// 100,000 opted-in players of tier 3 in week `week`, 30 to a group, with XP.
void fillLeague(Store& store, std::int64_t week)
{
    store.write([&](Transaction& tx) {
        // Yields i = 1 up to the bound limit. Its placeholder comes first in each statement built
        // on it, so the row count has to lead the argument list.
        const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ";
        tx.execute(numbers + "INSERT INTO accounts (id, email, email_key, name, password_hash, verified, created_at) "
                             "SELECT i, 'b' || i || '@skola.cz', 'b' || i || '@skola.cz', 'Hráč ' || i, '-', 1, 0 FROM n",
            {kPlayers});
        // Everyone starts in tier 3, so a move up (4) and a move down (2) can be told apart
        // afterwards.
        tx.execute(numbers + "INSERT INTO arena_players (account_id, friend_code, opted_in, tier, prestige) "
                             "SELECT i, 'K' || i, 1, 3, 0 FROM n",
            {kPlayers});
        tx.execute(numbers + "INSERT INTO arena_groups (id, week, tier, members) SELECT i, ?, 3, 30 FROM n", {kGroups, week});
        // The insert above gave every group 30 members; the last one is corrected to 100,000 -
        // 3,333 * 30 = 10.
        tx.execute("UPDATE arena_groups SET members = ? WHERE id = ?", {kPlayers - (kGroups - 1) * 30, kGroups});
        // Integer division fills groups in id order: players 1 to 30 go to group 1, 31 to group 2,
        // 100,000 to group 3,334. As 7919 shares no factor with 1000, the 30 consecutive ids of a
        // group all get different XP, so no ranking hangs on a tie.
        tx.execute(numbers + "INSERT INTO arena_weekly (account_id, week, xp, reached_at, group_id, active) "
                             "SELECT i, ?, (i * 7919) % 1000, i, (i - 1) / 30 + 1, 1 FROM n",
            {kPlayers, week});
        tx.execute("INSERT INTO arena_weeks (week, moved) VALUES (?, 0)", {week});
    });
}

// The clock runs around the whole write, so both sides of the comparison carry the same
// transaction overhead.
double timed(Store& store, const std::function<void(Transaction&)>& work)
{
    const auto start = Clock::now();
    store.write(work);
    return seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv)
{
    const int duration = durationOption(argc, argv);
    const char* storeName = usingPostgres() ? "PostgreSQL" : "SQLite";
    std::printf("zorvi-server arena benchmarks on %s\n", storeName);
    bool ok = true;

    {
        TestServer server;
        auto players = server.createAccounts("hrac", 64);
        for (const auto& p : players) {
            server.client().request(http::verb::post, "/api/arena/join", "{}", {{"Authorization", "Bearer " + p.token}});
            server.client().put("/api/sync", {{"data", {{"completed", {{"html-01-struktura", 1}}}}}}, p.token);
        }
        const WrkResult floor = wrk(server.process().port(), "/healthz", "", duration);
        const WrkResult board = wrk(server.process().port(), "/api/arena/leaderboard",
            tokenScript(server.folder() / "board.lua", players, "/api/arena/leaderboard"), duration);
        const WrkResult me = wrk(server.process().port(), "/api/arena/me",
            tokenScript(server.folder() / "me.lua", players, "/api/arena/me"), duration);
        std::printf("GET /healthz %.0f requests/s; /api/arena/leaderboard %.0f (%ld non-2xx); /api/arena/me %.0f (%ld non-2xx)\n",
            floor.requestsPerSecond, board.requestsPerSecond, board.non2xx, me.requestsPerSecond, me.non2xx);
        // `&=` does not short-circuit, so a missed goal still lets the later figures be measured
        // and printed. With /healthz at 20,000 requests/s, the leaderboard needs 5,000.
        ok &= report("leaderboard requests/s as a share of /healthz's (%)", 100 * board.requestsPerSecond / floor.requestsPerSecond, 25, true);
        ok &= report("me requests/s as a share of /healthz's (%)", 100 * me.requestsPerSecond / floor.requestsPerSecond, 25, true);
        // An error answer may cost less than a real one, so a single non-2xx response fails the
        // run.
        ok &= board.non2xx == 0 && me.non2xx == 0;
    }

    {
        TestServer server;
        auto store = Store::open(server.database());
        // The week before the current one, so it has already ended when the move is asked for at
        // `week + kWeekMs`.
        const std::int64_t week = weekStart(realNowMs()) - kWeekMs;
        fillLeague(*store, week);
        // Both timed writes change tiers, so this runs before each of them, untimed, to give them
        // the same starting rows.
        const auto reset = [&](Transaction& tx) {
            tx.execute("UPDATE arena_players SET tier = 3, prestige = 0");
            tx.execute("UPDATE arena_weeks SET moved = 0 WHERE week = ?", {week});
        };
        std::vector<double> bare, moves;
        for (int round = 0; round < 3; ++round) {
            store->write(reset);
            bare.push_back(timed(*store, [](Transaction& tx) {
                tx.execute("UPDATE arena_players SET tier = tier + 1, prestige = prestige + 1 WHERE opted_in = 1");
            }));
            store->write(reset);
            moves.push_back(timed(*store, [&](Transaction& tx) { league::applyPendingMoves(tx, week + kWeekMs); }));
        }
        // Reads what the last round's move left: the move comes after the bare UPDATE in each
        // round, and no reset follows it.
        const Rows moved = store->read([](Transaction& tx) {
            return tx.query("SELECT SUM(CASE WHEN tier = 4 THEN 1 ELSE 0 END), SUM(CASE WHEN tier = 2 THEN 1 ELSE 0 END) FROM arena_players");
        });
        std::printf("move of %lld players in %lld groups: %.1f ms (%lld up, %lld down); bare UPDATE of the same rows %.1f ms\n",
            static_cast<long long>(kPlayers), static_cast<long long>(kGroups), median(moves) * 1000,
            static_cast<long long>(moved.at(0).integer(0)), static_cast<long long>(moved.at(0).integer(1)), median(bare) * 1000);
        // Expects 10 up and 5 down from each full group and none from the last group of 10: 33,330
        // up and 16,665 down.
        ok &= moved.at(0).integer(0) == (kGroups - 1) * 10 && moved.at(0).integer(1) == (kGroups - 1) * 5;
        ok &= report("week-end move / bare UPDATE of the same rows", median(moves) / median(bare), 3, false);
    }
    return ok ? 0 : 1;
}
