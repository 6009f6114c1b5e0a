#pragma once
#include "Pool.h"
#include "Store.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zorvi::server {

// The embedded store: one database file in WAL mode, so readers never wait
// for the writer. Writers of this process queue on a mutex rather than
// spinning on SQLite's busy handler; the busy timeout covers other processes
// (a backup, for instance).
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::string path, std::size_t connections = 8);
    ~SqliteStore() override;

    std::unique_ptr<Transaction> begin(Access access, Durability durability) override;

private:
    class Tx;
    friend class Tx;

    std::string path_;
    Pool<sqlite3*> pool_;
    std::vector<sqlite3*> all_;
    std::mutex writerMutex_;
    // Prepared statements per connection, keyed by their text; a connection is
    // used by one transaction at a time, so its map needs no lock.
    std::unordered_map<sqlite3*, std::unordered_map<std::string, sqlite3_stmt*>> statements_;
};

}  // namespace zorvi::server
