#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvi::server {

// A statement parameter or a column value: NULL, a 64-bit integer or a text.
using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Params = std::vector<Value>;

struct Row {
    std::vector<Value> values;

    bool isNull(std::size_t i) const { return std::holds_alternative<std::monostate>(values.at(i)); }
    std::int64_t integer(std::size_t i) const;
    const std::string& text(std::size_t i) const;
};
using Rows = std::vector<Row>;

// A failure of the database itself (not of the client's input).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One transaction. Statements use "?" placeholders and only the SQL both
// databases share; every value goes in as a parameter. Dropped without
// commit() it rolls back.
class Transaction {
public:
    virtual ~Transaction() = default;
    virtual Rows query(std::string_view sql, const Params& params = {}) = 0;
    // Returns the number of rows changed.
    virtual std::int64_t execute(std::string_view sql, const Params& params = {}) = 0;
    // Locks one account row until the end of a write transaction, so that
    // writers of the same account run one after the other.
    virtual void lockAccount(std::int64_t accountId) = 0;
    // A SELECT whose rows stay locked until the end of a write transaction:
    // shared (other sharers go on, an updater waits) or for update. SQLite's
    // write transaction already excludes every other writer.
    enum class RowLock { Share, Update };
    virtual Rows queryLocked(std::string_view sql, const Params& params, RowLock lock) = 0;
    virtual void commit() = 0;
};

// The service's storage: SQLite (one file) or PostgreSQL (shared by several
// instances), with the same schema and the same statements.
class Store {
public:
    enum class Access { Read, Write };
    // How far a write's commit has gone when it returns: to the disk, or only
    // into the database (Relaxed), so that a crash may lose it, though never what
    // committed before it nor the database's consistency. Relaxed suits marks and
    // counters that only limit how often something happens.
    enum class Durability { Full, Relaxed };

    virtual ~Store() = default;
    virtual std::unique_ptr<Transaction> begin(Access access, Durability durability) = 0;
    // True when the database answers a trivial query.
    bool healthy();

    // Runs fn in a transaction and commits when it returns normally.
    template <class F>
    auto read(F&& fn) { return run(Access::Read, Durability::Full, std::forward<F>(fn)); }
    template <class F>
    auto write(F&& fn, Durability durability = Durability::Full) { return run(Access::Write, durability, std::forward<F>(fn)); }

    // Opens "sqlite:PATH" or "postgresql://HOST/DB" and brings its schema up to date.
    static std::unique_ptr<Store> open(std::string_view url);

protected:
    enum class Dialect { Sqlite, Postgres };
    void migrate(Dialect dialect);

private:
    template <class F>
    auto run(Access access, Durability durability, F&& fn)
    {
        auto tx = begin(access, durability);
        if constexpr (std::is_void_v<decltype(fn(*tx))>) {
            fn(*tx);
            tx->commit();
        } else {
            auto result = fn(*tx);
            tx->commit();
            return result;
        }
    }
};

}  // namespace zorvi::server
