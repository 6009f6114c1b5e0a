/*
 * Counts and records rate events inside the caller's transaction, so a recorded event lasts only
 * if that transaction commits.
 */
#include "RateLimit.h"

namespace zorvi::server::rate {

std::int64_t count(Transaction& tx, const std::string& bucket, std::int64_t since)
{
    // An event exactly at since no longer counts.
    return tx.query("SELECT COUNT(*) FROM rate_events WHERE bucket = ? AND at > ?", {bucket, since}).at(0).integer(0);
}

void record(Transaction& tx, const std::string& bucket, std::int64_t at)
{
    tx.execute("INSERT INTO rate_events (bucket, at) VALUES (?, ?)", {bucket, at});
}

}  // namespace zorvi::server::rate
