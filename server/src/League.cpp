/*
 * Runs a weekly league: players are placed in groups by tier, collect XP during the week, and move
 * up or down a tier once it is over. The arena_weeks row of a week is both its lock and its
 * "moved" flag. Adding XP takes that row shared, while placing, removing and moving take it
 * exclusively, so a group's membership and scores hold still while it is ranked. All functions
 * work inside the caller's transaction, which must stay open for those locks to mean anything.
 */
#include "League.h"

#include "Clock.h"
#include "KnownItems.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace zorvi::server::league {
namespace {

std::int64_t topTier()
{
    return static_cast<std::int64_t>(tiers().size()) - 1;
}

// Whether the week's move has run; nullopt when the week has no row yet.
std::optional<bool> weekMoved(Transaction& tx, std::int64_t week, WeekLock lock)
{
    // The same read serves as the lock: with Share or Exclusive, the week's row is locked along
    // with reading its flag.
    const char* sql = "SELECT moved FROM arena_weeks WHERE week = ?";
    const Rows rows = lock == WeekLock::None ? tx.query(sql, {week})
                                             : tx.queryLocked(sql, {week},
                                                   lock == WeekLock::Share ? Transaction::RowLock::Share
                                                                           : Transaction::RowLock::Update);
    if (rows.empty())
        return std::nullopt;
    return rows[0].integer(0) != 0;
}

// The week's move: every active member of the week's groups ranked as the
// leaderboard ranks them (XP, then who reached it first), then moved by
// zoneOf. Ranked here rather than by a window function, which costs SQLite
// several times the updates themselves; the updates go out in batches.
void moveWeek(Transaction& tx, std::int64_t week)
{
    std::unordered_map<std::int64_t, std::int64_t> groupTier;
    for (const Row& row : tx.query("SELECT id, tier FROM arena_groups WHERE week = ?", {week}))
        groupTier.emplace(row.integer(0), row.integer(1));
    struct Member {
        std::int64_t account, group, xp, reachedAt;
    };
    std::vector<Member> members;
    for (const Row& row : tx.query("SELECT account_id, group_id, xp, reached_at FROM arena_weekly WHERE week = ? AND active = 1", {week}))
        members.push_back({row.integer(0), row.integer(1), row.integer(2), row.integer(3)});
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        // XP is swapped between the two sides to sort it downward while the rest sorts upward.
        // Group comes first so each group forms one unbroken stretch, and account last so that
        // full ties always rank the same way.
        return std::tie(a.group, b.xp, a.reachedAt, a.account) < std::tie(b.group, a.xp, b.reachedAt, b.account);
    });
    // (new tier, promotion) -> the players who get it
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::int64_t>> moves;
    for (std::size_t begin = 0, end; begin < members.size(); begin = end) {
        end = begin;
        while (end < members.size() && members[end].group == members[begin].group)
            ++end;
        const auto size = static_cast<std::int64_t>(end - begin);
        const std::int64_t tier = groupTier.at(members[begin].group);
        for (std::size_t i = begin; i < end; ++i) {
            // Ranks start at 1, and size counts only active members, not the places taken in
            // arena_groups.
            const Zone zone = zoneOf(static_cast<std::int64_t>(i - begin) + 1, size, tier);
            if (zone == Zone::Up)
                moves[{tier + 1, 1}].push_back(members[i].account);
            else if (zone == Zone::Down)
                moves[{tier - 1, 0}].push_back(members[i].account);
        }
    }
    constexpr std::size_t kBatch = 1000;
    for (const auto& [move, accounts] : moves) {
        for (std::size_t at = 0; at < accounts.size(); at += kBatch) {
            // The last batch may be shorter: 2500 accounts go out as 1000, 1000 and 500. The SQL
            // gets exactly n placeholders, matching the n account ids after the two leading
            // parameters.
            const std::size_t n = std::min(kBatch, accounts.size() - at);
            std::string sql = "UPDATE arena_players SET tier = ?, prestige = prestige + ? WHERE account_id IN (?";
            for (std::size_t i = 1; i < n; ++i)
                sql += ", ?";
            sql += ")";
            Params params = {move.first, move.second};
            params.insert(params.end(), accounts.begin() + static_cast<std::ptrdiff_t>(at),
                accounts.begin() + static_cast<std::ptrdiff_t>(at + n));
            tx.execute(sql, params);
        }
    }
}

}  // namespace

const std::vector<Tier>& tiers()
{
    static const std::vector<Tier> all = {
        {"Jiskra", "⚡"},
        {"Plamen", "🔥"},
        {"Kometa", "☄️"},
        {"Hvězda", "⭐"},
        {"Měsíc", "🌙"},
        {"Planeta", "🪐"},
        {"Galaxie", "🌌"},
        {"Supernova", "💫"},
    };
    return all;
}

const char* zoneName(Zone zone)
{
    switch (zone) {
    case Zone::Up:
        return "up";
    case Zone::Down:
        return "down";
    case Zone::Waiting:
        break;
    }
    return "waiting";
}

Zone zoneOf(std::int64_t rank, std::int64_t size, std::int64_t tier)
{
    if (size < kMovingGroupSize)
        return Zone::Waiting;
    // Integer division rounds both zones down. In a group of 20 that is large enough to move,
    // ranks 1 to 6 go up (20 / 3 = 6) and ranks 18 to 20 go down (20 / 6 = 3). The tier tests keep
    // moves inside the list of tiers.
    if (rank <= size / 3 && tier < topTier())
        return Zone::Up;
    if (rank > size - size / 6 && tier > 0)
        return Zone::Down;
    return Zone::Waiting;
}

std::int64_t currentWeek(Transaction& tx, std::int64_t now, WeekLock lock)
{
    // Only one step in practice: a week whose move has run is over.
    for (std::int64_t week = weekStart(now);; week += kWeekMs) {
        // A week can already be moved here if a transaction with a later now has closed it; new XP
        // and placements then go to the following week.
        auto moved = weekMoved(tx, week, lock);
        if (!moved && lock != WeekLock::None) {
            // A missing row cannot be locked, so it is created first. If another transaction
            // inserts it at the same time, the conflict is ignored and the second read locks that
            // row and sees its flag.
            tx.execute("INSERT INTO arena_weeks (week, moved) VALUES (?, 0) ON CONFLICT (week) DO NOTHING", {week});
            moved = weekMoved(tx, week, lock);
        }
        if (!moved.value_or(false))
            return week;
    }
}

bool movesPending(Transaction& tx, std::int64_t now)
{
    return !tx.query("SELECT 1 FROM arena_weeks WHERE moved = 0 AND week < ? LIMIT 1", {weekStart(now)}).empty();
}

void applyPendingMoves(Transaction& tx, std::int64_t now)
{
    // Oldest first, because each move sets an absolute tier and the latest week's result must be
    // the one that stays.
    const Rows due = tx.query("SELECT week FROM arena_weeks WHERE moved = 0 AND week < ? ORDER BY week", {weekStart(now)});
    for (const Row& row : due) {
        const std::int64_t week = row.integer(0);
        // Another request (or instance) may have moved it since the list was read.
        if (weekMoved(tx, week, WeekLock::Exclusive).value_or(true))
            continue;
        // The move and its flag belong to one transaction under the exclusive lock, so a rollback
        // undoes both and a commit keeps the week from being moved twice.
        moveWeek(tx, week);
        tx.execute("UPDATE arena_weeks SET moved = 1 WHERE week = ?", {week});
    }
}

void addXp(Transaction& tx, std::int64_t accountId, std::int64_t xp, std::int64_t now)
{
    if (xp <= 0)
        return;
    // A shared lock lets many players earn at once but holds off the week's move, so XP cannot
    // land in a week after it was ranked.
    const std::int64_t week = currentWeek(tx, now, WeekLock::Share);
    // reached_at advances with each gain, so among equal scores the player who got there earlier
    // ranks higher.
    tx.execute("INSERT INTO arena_weekly (account_id, week, xp, reached_at) VALUES (?, ?, ?, ?) "
               "ON CONFLICT (account_id, week) DO UPDATE SET xp = arena_weekly.xp + excluded.xp, reached_at = excluded.reached_at",
        {accountId, week, xp, now});
}

void creditCompletions(Transaction& tx, std::int64_t accountId, const std::vector<std::string>& received,
    const KnownItems& known, std::int64_t now)
{
    const auto fresh = static_cast<std::int64_t>(
        std::count_if(received.begin(), received.end(), [&](const std::string& key) { return known.contains(key); }));
    if (fresh == 0)
        return;
    const std::int64_t day = utcDayStart(now);
    // The received keys must already be stored with today's received_at, because this count is
    // expected to include them.
    const Rows today = tx.query("SELECT item_key FROM completions WHERE account_id = ? AND received_at >= ? AND received_at < ?",
        {accountId, day, day + kDayMs});
    const auto knownToday = static_cast<std::int64_t>(
        std::count_if(today.begin(), today.end(), [&](const Row& row) { return known.contains(row.text(0)); }));
    const std::int64_t before = knownToday - fresh;
    // If kItemsPerDay were 10, with 12 known items today of which 5 are fresh, then 7 came before
    // and only 3 of the 5 earn XP. Once the cap is used up the clamp gives 0, and addXp does
    // nothing.
    const std::int64_t counted = std::clamp<std::int64_t>(kItemsPerDay - before, 0, fresh);
    addXp(tx, accountId, counted * kItemXp, now);
}

void place(Transaction& tx, std::int64_t accountId, std::int64_t tier, std::int64_t now)
{
    // Exclusive: placements of a week take turns, so two requests (or two
    // instances) never both open a group or fill the same last place.
    const std::int64_t week = currentWeek(tx, now, WeekLock::Exclusive);
    const Rows mine = tx.query("SELECT group_id, active FROM arena_weekly WHERE account_id = ? AND week = ?", {accountId, week});
    if (!mine.empty() && mine[0].integer(1) != 0)
        return;
    const auto join = [&](std::int64_t group) {
        // Check and increment are one statement, so a full group updates no row and join returns
        // false.
        return tx.execute("UPDATE arena_groups SET members = members + 1 WHERE id = ? AND members < ?", {group, kGroupCapacity}) == 1;
    };
    std::optional<std::int64_t> group;
    // A returning player gets the old group back if it still has room. The group is null when the
    // row was made by addXp before any placement.
    if (!mine.empty() && !mine[0].isNull(0) && join(mine[0].integer(0)))
        group = mine[0].integer(0);
    if (!group) {
        // The fullest open group comes first, so groups fill up before another one is started.
        const Rows open = tx.query("SELECT id FROM arena_groups WHERE week = ? AND tier = ? AND members < ? "
                                   "ORDER BY members DESC, id LIMIT 1",
            {week, tier, kGroupCapacity});
        // A new group starts with 0 members because join below counts the player in.
        const std::int64_t id = !open.empty()
            ? open[0].integer(0)
            : tx.query("INSERT INTO arena_groups (week, tier, members) VALUES (?, ?, 0) RETURNING id", {week, tier}).at(0).integer(0);
        if (!join(id))
            throw StoreError("arena group " + std::to_string(id) + " filled up under the week's lock");
        group = id;
    }
    // On conflict, xp and reached_at are left alone, so XP earned before the placement or before a
    // removal still counts.
    tx.execute("INSERT INTO arena_weekly (account_id, week, xp, reached_at, group_id, active) VALUES (?, ?, 0, ?, ?, 1) "
               "ON CONFLICT (account_id, week) DO UPDATE SET group_id = excluded.group_id, active = 1",
        {accountId, week, now, *group});
}

void remove(Transaction& tx, std::int64_t accountId, std::int64_t now)
{
    const std::int64_t week = currentWeek(tx, now, WeekLock::Exclusive);
    // Asking only for an active row makes a repeated removal harmless: the member count drops
    // once.
    const Rows mine = tx.query("SELECT group_id FROM arena_weekly WHERE account_id = ? AND week = ? AND active = 1", {accountId, week});
    if (mine.empty())
        return;
    tx.execute("UPDATE arena_groups SET members = members - 1 WHERE id = ?", {mine[0].integer(0)});
    // The row keeps its group and XP, which lets place() restore the player within the same week,
    // while the move skips inactive rows.
    tx.execute("UPDATE arena_weekly SET active = 0 WHERE account_id = ? AND week = ?", {accountId, week});
}

}  // namespace zorvi::server::league
