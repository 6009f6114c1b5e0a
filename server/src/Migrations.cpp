#include "Store.h"

#include "Clock.h"
#include "Log.h"

#include <string>

namespace zorvi::server {
namespace {

// Each entry is one schema version; a new version is appended, never edited.
// "{id}" is the dialect's auto-numbered primary key.
const char* const kMigrations[] = {
    // 1: accounts, sessions, synchronised state, rate limits, outgoing mail.
    R"(
CREATE TABLE accounts (
  id {id},
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE TABLE verification_codes (
  account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  failed_tries INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  last_used_at BIGINT NOT NULL
);
CREATE INDEX sessions_account ON sessions(account_id);
CREATE TABLE sync_states (
  account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  data TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE completions (
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  item_key TEXT NOT NULL,
  received_at BIGINT NOT NULL,
  PRIMARY KEY (account_id, item_key)
);
CREATE TABLE rate_events (
  bucket TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX rate_events_bucket ON rate_events(bucket, at);
CREATE TABLE outbox (
  id {id},
  recipient TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  discard_after BIGINT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at BIGINT NOT NULL,
  claimed_until BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX outbox_due ON outbox(next_attempt_at);
)",
    // 2: the arena. Weeks are keyed by their start (Monday 00:00 UTC, in ms).
    // A week's row is locked for its end-of-week move, and shared by every XP
    // write and placement in that week, so the move runs exactly once and
    // nothing slips in beside it.
    R"(
CREATE TABLE arena_players (
  account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  friend_code TEXT NOT NULL UNIQUE,
  opted_in INTEGER NOT NULL DEFAULT 0,
  tier INTEGER NOT NULL DEFAULT 0,
  prestige INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE arena_weeks (
  week BIGINT PRIMARY KEY,
  moved INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX arena_weeks_pending ON arena_weeks(moved, week);
CREATE TABLE arena_groups (
  id {id},
  week BIGINT NOT NULL,
  tier INTEGER NOT NULL,
  members INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX arena_groups_room ON arena_groups(week, tier, members);
CREATE TABLE arena_weekly (
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  week BIGINT NOT NULL,
  xp BIGINT NOT NULL DEFAULT 0,
  reached_at BIGINT NOT NULL,
  group_id BIGINT REFERENCES arena_groups(id),
  active INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, week)
);
CREATE INDEX arena_weekly_group ON arena_weekly(group_id, active);
CREATE INDEX arena_weekly_week ON arena_weekly(week, active);
CREATE TABLE arena_attempts (
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  week BIGINT NOT NULL,
  challenge_id TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  solved_at BIGINT,
  PRIMARY KEY (account_id, week, challenge_id)
);
CREATE TABLE arena_friend_requests (
  id {id},
  pair_key TEXT NOT NULL UNIQUE,
  from_account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  to_account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  accepted INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE INDEX arena_friend_requests_from ON arena_friend_requests(from_account, accepted);
CREATE INDEX arena_friend_requests_to ON arena_friend_requests(to_account, accepted);
)",
    // 3: rewards. A profile holds the streak settled through its last past day
    // (days are Prague's "YYYY-MM-DD"), the coins and the protections; the
    // daily task's attempts per day; the coin movements; the streak bonuses paid.
    R"(
CREATE TABLE reward_profiles (
  account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  coins BIGINT NOT NULL DEFAULT 0 CHECK (coins >= 0),
  freezes INTEGER NOT NULL DEFAULT 0 CHECK (freezes >= 0 AND freezes <= 2),
  settled_through TEXT NOT NULL,
  run INTEGER NOT NULL DEFAULT 0,
  best INTEGER NOT NULL DEFAULT 0,
  broken_on TEXT,
  broken_run INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE reward_daily (
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  solved INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, day)
);
CREATE TABLE reward_history (
  id {id},
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  at BIGINT NOT NULL,
  delta BIGINT NOT NULL,
  description TEXT NOT NULL
);
CREATE INDEX reward_history_account ON reward_history(account_id, id);
CREATE TABLE reward_bonuses (
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  PRIMARY KEY (account_id, day)
);
CREATE INDEX arena_attempts_solved ON arena_attempts(account_id, solved_at);
)",
};

constexpr std::int64_t kMigrationLock = 0x7a6f727669;

std::string withDialect(std::string sql, bool sqlite)
{
    const std::string id = sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    for (std::size_t at; (at = sql.find("{id}")) != std::string::npos;)
        sql.replace(at, 4, id);
    return sql;
}

// Splits a migration into statements (none of ours has a ";" inside a literal).
std::vector<std::string> statements(const std::string& sql)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = sql.find(';', start)) != std::string::npos; start = end + 1) {
        std::string one = sql.substr(start, end - start);
        if (one.find_first_not_of(" \n\t") != std::string::npos)
            out.push_back(std::move(one));
    }
    return out;
}

}  // namespace

void Store::migrate(Dialect dialect)
{
    const bool sqlite = dialect == Dialect::Sqlite;
    write([&](Transaction& tx) {
        // Instances starting at once over one PostgreSQL take turns here (SQLite's
        // write transaction already excludes every other writer).
        if (!sqlite)
            tx.query("SELECT pg_advisory_xact_lock(?)", {kMigrationLock});
        tx.execute("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_at BIGINT NOT NULL)");
        const Rows rows = tx.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        const std::int64_t current = rows.at(0).integer(0);
        const auto latest = static_cast<std::int64_t>(std::size(kMigrations));
        for (std::int64_t version = current + 1; version <= latest; ++version) {
            for (const std::string& statement : statements(withDialect(kMigrations[version - 1], sqlite)))
                tx.execute(statement);
            tx.execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)", {version, nowMs()});
            log::info("database schema migrated to version " + std::to_string(version));
        }
    });
}

}  // namespace zorvi::server
