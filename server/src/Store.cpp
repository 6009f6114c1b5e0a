/*
 * Converts column values, probes the database and picks the backend from the URL's prefix.
 */
#include "Store.h"

#include "PostgresStore.h"
#include "SqliteStore.h"

namespace zorvi::server {

// Also accepts a number held as text, so "42" gives 42; NULL throws StoreError, and an index past
// the row throws std::out_of_range.
std::int64_t Row::integer(std::size_t i) const
{
    if (const auto* n = std::get_if<std::int64_t>(&values.at(i)))
        return *n;
    if (const auto* text = std::get_if<std::string>(&values.at(i)))
        return std::stoll(*text);
    throw StoreError("column " + std::to_string(i) + " is NULL");
}

const std::string& Row::text(std::size_t i) const
{
    if (const auto* text = std::get_if<std::string>(&values.at(i)))
        return *text;
    throw StoreError("column " + std::to_string(i) + " is not text");
}

// A StoreError from opening the transaction counts as unhealthy too; other exceptions pass
// through.
bool Store::healthy()
{
    try {
        const Rows rows = read([](Transaction& tx) { return tx.query("SELECT 1"); });
        return rows.size() == 1 && rows[0].integer(0) == 1;
    } catch (const StoreError&) {
        return false;
    }
}

std::unique_ptr<Store> Store::open(std::string_view url)
{
    // The 7 characters of the prefix are cut off: "sqlite:a.db" opens "a.db".
    if (url.starts_with("sqlite:"))
        return std::make_unique<SqliteStore>(std::string(url.substr(7)));
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return std::make_unique<PostgresStore>(std::string(url));
    throw StoreError("--database must be sqlite:PATH or postgresql://HOST/DB");
}

}  // namespace zorvi::server
