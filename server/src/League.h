#pragma once
#include "Store.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvi::server {

class KnownItems;

// The weekly league: tiers, groups of up to 30 players per tier and week, the
// week-end move and every write of weekly XP. A week is keyed by its start
// (Monday 00:00 UTC). Its row in arena_weeks is shared by XP writes and locked
// by membership changes and by its move, so the move runs exactly once and an
// XP write that commits after it counts for the next week.
namespace league {

struct Tier {
    const char* name;
    const char* symbol;
};
// Lowest first; a player starts in the first.
const std::vector<Tier>& tiers();

inline constexpr std::int64_t kGroupCapacity = 30;
inline constexpr std::int64_t kMovingGroupSize = 12;
inline constexpr std::int64_t kChallengeXp = 20;
inline constexpr std::int64_t kItemXp = 15;
inline constexpr std::int64_t kItemsPerDay = 40;

enum class Zone { Up, Down, Waiting };
const char* zoneName(Zone zone);
// Where the player at 1-based `rank` of a group of `size` in `tier` moves at the week's end.
Zone zoneOf(std::int64_t rank, std::int64_t size, std::int64_t tier);

// The week that writes at `now` belong to: the one containing `now`, or the
// next when its move has already run (a write that commits after the move).
// In a write transaction the week's row is created if needed and shared (lock)
// or locked exclusively, until the end of the transaction.
enum class WeekLock { None, Share, Exclusive };
std::int64_t currentWeek(Transaction& tx, std::int64_t now, WeekLock lock);

// True when some week before the one of `now` still awaits its move.
bool movesPending(Transaction& tx, std::int64_t now);
// Runs every move still due before the week of `now`, oldest week first.
// Each week's move is one statement over all its groups, done once.
void applyPendingMoves(Transaction& tx, std::int64_t now);

// Adds weekly XP to the account (opted in or not) for the week of `now`.
void addXp(Transaction& tx, std::int64_t accountId, std::int64_t xp, std::int64_t now);

// Weekly XP for completed items the service has just received: only known
// keys, at most kItemsPerDay per UTC day. `received` holds the keys first
// stored now, already in the completions table.
void creditCompletions(Transaction& tx, std::int64_t accountId, const std::vector<std::string>& received,
    const KnownItems& known, std::int64_t now);

// Puts the account into a group of `tier` for the week of `now`: back into
// the group it left this week when that has room, else the fullest group with
// room, else a new one. Does nothing when it is already in one.
void place(Transaction& tx, std::int64_t accountId, std::int64_t tier, std::int64_t now);
// Takes the account out of its group of this week; its XP stays.
void remove(Transaction& tx, std::int64_t accountId, std::int64_t now);

}  // namespace league
}  // namespace zorvi::server
