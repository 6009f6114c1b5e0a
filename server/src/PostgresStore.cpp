/*
 * Runs the store's transactions on PostgreSQL through libpq. begin builds a Tx, which borrows one
 * connection from the pool, opens a transaction on it and gives the connection back when
 * destroyed, rolling back unless commit succeeded. Its statements go through run, which has
 * prepared create or find a server-side prepared statement for the text. Those statements belong
 * to one session, so each connection keeps its own map of names, and connect empties it when it
 * opens a new session.
 */
#include "PostgresStore.h"

#include "Log.h"

#include <libpq-fe.h>

namespace zorvi::server {
namespace {

// "?" placeholders become PostgreSQL's "$1", "$2", ... (our statements have
// no "?" inside literals).
std::string numberedPlaceholders(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    // Numbers follow the order of appearance, so params must be given in that order: "a = ? AND b
    // > ?" becomes "a = $1 AND b > $2".
    for (const char c : sql) {
        if (c == '?')
            out += "$" + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

bool hasPassword(std::string_view url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return false;
    // Only the part before the first slash can hold the user: "u:p@h/db" is caught, while
    // "u@h:5432/db" passes because its colon comes after the "@".
    const std::string_view rest = url.substr(scheme + 3);
    const auto at = rest.find('@');
    const auto slash = rest.find('/');
    if (at != std::string_view::npos && (slash == std::string_view::npos || at < slash)
        && rest.substr(0, at).find(':') != std::string_view::npos)
        return true;
    // libpq also takes the password as a parameter in the query part of the address.
    return url.find("password=") != std::string_view::npos;
}

}  // namespace

class PostgresStore::Tx final : public Transaction {
public:
    Tx(PostgresStore& store, Access access, bool relaxed) : store_(store), connection_(store.acquire())
    {
        try {
            run(access == Access::Write ? "BEGIN" : "BEGIN READ ONLY", {}, nullptr);
            // The commit returns before the database has flushed its log; a crash may lose it.
            if (relaxed)
                run("SET LOCAL synchronous_commit TO OFF", {}, nullptr);
        } catch (...) {
            // A constructor that throws gets no destructor call, so the connection has to go back
            // to the pool here.
            store_.pool_.release(connection_);
            throw;
        }
    }

    ~Tx() override
    {
        // Uses PQexec directly because run reports failure by throwing, which a destructor must
        // not do.
        if (!done_)
            PQclear(PQexec(connection_->conn, "ROLLBACK"));
        store_.pool_.release(connection_);
    }

    Rows query(std::string_view sql, const Params& params) override
    {
        Rows rows;
        run(sql, params, &rows);
        return rows;
    }

    std::int64_t execute(std::string_view sql, const Params& params) override
    {
        return run(sql, params, nullptr);
    }

    // The row lock lasts until the transaction ends, so a second transaction that locks the same
    // account waits here. An id without a row locks nothing.
    void lockAccount(std::int64_t accountId) override
    {
        run("SELECT id FROM accounts WHERE id = ? FOR UPDATE", {accountId}, nullptr);
    }

    Rows queryLocked(std::string_view sql, const Params& params, RowLock lock) override
    {
        // The clause is appended to the text, so sql must end where a locking clause may follow.
        // The longer text also gets its own prepared statement.
        return query(std::string(sql) + (lock == RowLock::Share ? " FOR SHARE" : " FOR UPDATE"), params);
    }

    void commit() override
    {
        // done_ is set only after this succeeds; if it throws, the destructor still sends a
        // ROLLBACK.
        run("COMMIT", {}, nullptr);
        done_ = true;
    }

private:
    // Prepares a text once per connection and returns its name afterwards. The reference points
    // into the map and holds until connect clears it.
    const std::string& prepared(std::string_view sql, int parameters)
    {
        auto& names = connection_->prepared;
        const std::string key(sql);
        if (auto it = names.find(key); it != names.end())
            return it->second;
        // Names count up from z0. Entries are never removed singly, so the map's size is always an
        // unused number within the session.
        std::string name = "z" + std::to_string(names.size());
        PGresult* result = PQprepare(connection_->conn, name.c_str(), numberedPlaceholders(sql).c_str(), parameters, nullptr);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        // The message is copied before PQclear, which frees the text it points to.
        const std::string message = ok ? "" : PQresultErrorMessage(result);
        PQclear(result);
        if (!ok)
            throw StoreError("prepare: " + message);
        // Reached only after a successful prepare, so a failed text is not remembered and is tried
        // again next time.
        return names.emplace(key, std::move(name)).first->second;
    }

    // Executes one statement, fills rows if given, and returns the row count the server reports.
    // All statements of a Tx except the final ROLLBACK come through here, BEGIN and COMMIT
    // included.
    std::int64_t run(std::string_view sql, const Params& params, Rows* rows)
    {
        const std::string& name = prepared(sql, static_cast<int>(params.size()));
        std::vector<std::string> texts(params.size());
        // An entry left at nullptr is sent as SQL NULL; that is what happens to a parameter that
        // is neither an integer nor a string. The texts vector has its full size from the start,
        // so the pointers into it stay valid until the call.
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
                texts[i] = std::to_string(*n);
                values[i] = texts[i].c_str();
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                values[i] = text->c_str();
            }
        }
        // Parameters and results both travel in text format, so an integer column comes back as
        // characters such as "42".
        PGresult* result = PQexecPrepared(connection_->conn, name.c_str(), static_cast<int>(params.size()),
            values.data(), nullptr, nullptr, 0);
        // Frees the result on every way out, the throw below included.
        struct Clear {
            PGresult* r;
            ~Clear() { PQclear(r); }
        } clear{result};
        const auto status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StoreError(std::string("statement: ") + PQresultErrorMessage(result));
        if (rows) {
            const int count = PQntuples(result);
            const int columns = PQnfields(result);
            rows->reserve(count);
            for (int r = 0; r < count; ++r) {
                Row& row = rows->emplace_back();
                row.values.reserve(columns);
                for (int c = 0; c < columns; ++c) {
                    if (PQgetisnull(result, r, c))
                        row.values.emplace_back(std::monostate{});
                    else
                        row.values.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
                }
            }
        }
        // libpq gives an empty string for commands without a row count, such as BEGIN, which
        // becomes 0. An INSERT skipped by ON CONFLICT DO NOTHING gives "0" as well, and callers
        // use that to see that nothing was written.
        const char* changed = PQcmdTuples(result);
        return changed && *changed ? std::stoll(changed) : 0;
    }

    PostgresStore& store_;
    Connection* connection_;
    bool done_ = false;
};

PostgresStore::PostgresStore(std::string url, std::size_t connections) : url_(std::move(url))
{
    if (hasPassword(url_))
        throw StoreError("the database address must not hold a password; use PGPASSFILE or PGPASSWORD");
    // all_ owns the connections and the pool only lends raw pointers to them, so a pointer stays
    // valid for as long as the store lives.
    for (std::size_t i = 0; i < connections; ++i) {
        auto connection = std::make_unique<Connection>();
        connect(*connection);
        pool_.add(connection.get());
        all_.push_back(std::move(connection));
    }
    // The pool is filled by now, so a begin made from migrate finds a connection.
    migrate(Dialect::Postgres);
}

PostgresStore::~PostgresStore()
{
    // Closes lent connections too, so no transaction may outlive the store.
    for (auto& connection : all_)
        PQfinish(connection->conn);
}

// Serves both the first connection and a later reconnect. On failure conn keeps its bad status, so
// the next acquire of this connection tries again.
void PostgresStore::connect(Connection& connection)
{
    if (connection.conn)
        PQfinish(connection.conn);
    // Prepared statements end with their session; a kept name would refer to nothing in the new
    // one.
    connection.prepared.clear();
    connection.conn = PQconnectdb(url_.c_str());
    if (PQstatus(connection.conn) != CONNECTION_OK)
        throw StoreError(std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(connection.conn));
    // Large texts (synchronised states) are compressed as they are stored;
    // lz4 does it several times faster than the default method. A database
    // built without it keeps its default.
    PGresult* result = PQexec(connection.conn, "SET default_toast_compression = lz4");
    // A refusal is not an error. exchange lets only the first refused connection write the
    // warning.
    if (PQresultStatus(result) != PGRES_COMMAND_OK && !lz4Refused_.exchange(true))
        log::warning(std::string("PostgreSQL keeps its default compression: ") + PQresultErrorMessage(result));
    PQclear(result);
}

std::unique_ptr<Transaction> PostgresStore::begin(Access access, Durability durability)
{
    // Relaxed durability has an effect only on writes; a read transaction has nothing to flush.
    return std::make_unique<Tx>(*this, access, access == Access::Write && durability == Durability::Relaxed);
}

PostgresStore::Connection* PostgresStore::acquire()
{
    // PQstatus does not probe the server, it returns the last known state. A connection lost while
    // idle therefore fails in its next statement, and the acquire after that replaces it.
    Connection* connection = pool_.acquire();
    // A connection the database dropped (a restart, for instance) is made anew.
    if (PQstatus(connection->conn) != CONNECTION_OK) {
        try {
            connect(*connection);
        } catch (...) {
            // Without this each failed reconnect would take one connection out of the pool for
            // good.
            pool_.release(connection);
            throw;
        }
    }
    return connection;
}

}  // namespace zorvi::server
