/*
 * Runs the store's transactions on pooled SQLite connections and copies the log back in the
 * background. begin() returns a Tx that borrows one connection, runs statements from that
 * connection's cache and gives it back when destroyed, rolling back unless commit() succeeded. A
 * commit that leaves a long log wakes the checkpoint thread, which works on a connection outside
 * the pool. Every Tx must be gone before the store is destroyed, because it refers to the store's
 * pool, caches and writer mutex.
 */
#include "SqliteStore.h"

#include <sqlite3.h>

#include <unordered_map>

namespace zorvi::server {
namespace {

constexpr int kBusyTimeoutMs = 10'000;
// The log's size, in pages, from which a commit asks for a checkpoint (SQLite's own default).
constexpr int kCheckpointPages = 1000;

// Call it straight after the failing call: sqlite3_errmsg() describes the connection's latest
// error, which a further call may replace.
[[noreturn]] void fail(sqlite3* db, std::string_view what)
{
    throw StoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

class SqliteStore::Tx final : public Transaction {
public:
    // Members are initialised in declaration order, so a writer waits for the mutex before it
    // takes a connection; queued writers therefore keep none from the readers. On destruction the
    // connection goes back first and the mutex is released last.
    Tx(SqliteStore& store, Access access, bool relaxed)
        : store_(store),
          writer_(access == Access::Write ? std::unique_lock(store.writerMutex_) : std::unique_lock<std::mutex>()),
          db_(store.pool_.acquire()),
          relaxed_(relaxed)
    {
        // The destructor does not run when a constructor throws, so the level and the connection
        // are given back here; writer_ unlocks by itself.
        try {
            // The level may change only outside a transaction. In WAL mode NORMAL
            // leaves this commit unsynced until the next full commit or checkpoint.
            if (relaxed_)
                run("PRAGMA synchronous=NORMAL", {}, nullptr);
            // IMMEDIATE takes the write lock now, so a transaction that reads first cannot fail
            // later when it turns to writing.
            run(access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED", {}, nullptr);
        } catch (...) {
            restoreSynchronous();
            store_.pool_.release(db_);
            throw;
        }
    }

    // The rollback comes first because the synchronous level cannot change inside a transaction,
    // and the release last because another thread may then take the connection. A failed COMMIT
    // leaves done_ false and is rolled back here too.
    ~Tx() override
    {
        if (!done_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        restoreSynchronous();
        store_.pool_.release(db_);
    }

    Rows query(std::string_view sql, const Params& params) override
    {
        Rows rows;
        run(sql, params, &rows);
        return rows;
    }

    // An INSERT skipped by ON CONFLICT DO NOTHING counts as 0, which lets a caller tell a new row
    // from an existing one.
    std::int64_t execute(std::string_view sql, const Params& params) override
    {
        run(sql, params, nullptr);
        return sqlite3_changes64(db_);
    }

    // BEGIN IMMEDIATE already holds the database's only write lock.
    void lockAccount(std::int64_t) override {}
    Rows queryLocked(std::string_view sql, const Params& params, RowLock) override { return query(sql, params); }

    void commit() override
    {
        run("COMMIT", {}, nullptr);
        done_ = true;
    }

private:
    // The next user of the pooled connection relies on the FULL level that open() set.
    void restoreSynchronous()
    {
        if (relaxed_)
            sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }

    // Entries stay until the store closes, so statement texts should be fixed and values passed as
    // parameters; a value written into the text would add an entry for each variant.
    sqlite3_stmt* prepare(std::string_view sql)
    {
        auto& cache = store_.statements_.at(db_);
        const std::string key(sql);
        if (auto it = cache.find(key); it != cache.end())
            return it->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &statement, nullptr) != SQLITE_OK)
            fail(db_, "prepare");
        cache.emplace(key, statement);
        return statement;
    }

    void run(std::string_view sql, const Params& params, Rows* rows)
    {
        sqlite3_stmt* statement = prepare(sql);
        // The statement is cached, so it must be reset on every way out, a throw included, before
        // its next use. Clearing the bindings also drops the pointers into params, which
        // SQLITE_STATIC binds without a copy.
        struct Reset {
            sqlite3_stmt* s;
            ~Reset()
            {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{statement};
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1, so params[0] fills the first "?".
            const int index = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<std::int64_t>(&params[i]))
                rc = sqlite3_bind_int64(statement, index, *n);
            else if (const auto* text = std::get_if<std::string>(&params[i]))
                rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
            else
                rc = sqlite3_bind_null(statement, index);
            if (rc != SQLITE_OK)
                fail(db_, "bind");
        }
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                return;
            if (rc != SQLITE_ROW)
                fail(db_, "step");
            if (!rows)
                continue;
            Row& row = rows->emplace_back();
            const int columns = sqlite3_column_count(statement);
            row.values.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    row.values.emplace_back(std::monostate{});
                    break;
                case SQLITE_INTEGER:
                    row.values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
                    break;
                // Floats and blobs end up here as well and are read as text. The text is fetched
                // before its byte count, since the conversion can change the length; the explicit
                // count keeps embedded NULs.
                default: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    row.values.emplace_back(std::string(text ? text : "", sqlite3_column_bytes(statement, c)));
                }
                }
            }
        }
    }

    SqliteStore& store_;
    std::unique_lock<std::mutex> writer_;
    sqlite3* db_;
    bool relaxed_;
    bool done_ = false;
};

SqliteStore::SqliteStore(std::string path, std::size_t connections) : path_(std::move(path))
{
    checkpointDb_ = open();
    for (std::size_t i = 0; i < connections; ++i) {
        sqlite3* db = open();
        pool_.add(db);
        // Creates the connection's empty cache now, so that transactions only look up the outer
        // map and never change it.
        statements_[db];
        // Replaces the checkpoint that a commit would otherwise run itself.
        sqlite3_wal_hook(
            db,
            [](void* store, sqlite3*, const char*, int pages) {
                // Runs on the committing thread, so it only leaves a request: a log of 999 pages
                // asks for nothing, one of 1000 does.
                if (pages >= kCheckpointPages) {
                    auto* self = static_cast<SqliteStore*>(store);
                    {
                        std::lock_guard lock(self->checkpointMutex_);
                        self->checkpointDue_ = true;
                    }
                    self->checkpointWanted_.notify_one();
                }
                return SQLITE_OK;
            },
            this);
    }
    // Commits made by the migration may already set checkpointDue_; the thread started afterwards
    // tests the flag before it sleeps, so the request is not lost.
    migrate(Dialect::Sqlite);
    checkpointer_ = std::thread([this] { checkpointWhenAsked(); });
}

// NOMUTEX turns off SQLite's own locking of the handle, so only one thread at a time may use a
// connection.
sqlite3* SqliteStore::open()
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StoreError("cannot open " + path_ + ": " + message);
    }
    all_.push_back(db);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // FULL: a commit is on disk before the answer goes out.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db, pragma);
    }
    return db;
}

// Passive: it copies what no reader still needs and never blocks a
// transaction; what it leaves is copied after a later commit.
void SqliteStore::checkpointWhenAsked()
{
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
        checkpointWanted_.wait(lock, [this] { return checkpointDue_ || stopping_; });
        if (stopping_)
            return;
        // Cleared before the copy starts, so a request arriving meanwhile causes another round.
        // The mutex is free during the copy, or a committing thread would wait in its hook.
        checkpointDue_ = false;
        lock.unlock();
        sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

// The thread is joined before its connection closes, and statements are finalised first because
// sqlite3_close() refuses a connection that still has some.
SqliteStore::~SqliteStore()
{
    {
        std::lock_guard lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWanted_.notify_one();
    checkpointer_.join();
    for (auto& [db, cache] : statements_) {
        for (auto& [sql, statement] : cache)
            sqlite3_finalize(statement);
    }
    for (sqlite3* db : all_)
        sqlite3_close(db);
}

// A write waits here for the previous writer of this process, so a thread that already holds a
// write transaction must not begin another: it would wait for itself.
std::unique_ptr<Transaction> SqliteStore::begin(Access access, Durability durability)
{
    return std::make_unique<Tx>(*this, access, access == Access::Write && durability == Durability::Relaxed);
}

}  // namespace zorvi::server
