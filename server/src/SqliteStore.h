#pragma once
#include "Pool.h"
#include "Store.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zorvi::server {

// The embedded store: one database file in WAL mode, so readers never wait
// for the writer. Writers of this process queue on a mutex rather than
// spinning on SQLite's busy handler; the busy timeout covers other processes
// (a backup, for instance). The log is copied back into the database by a
// thread of its own, so that no request waits for that copy and its sync.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::string path, std::size_t connections = 8);
    ~SqliteStore() override;

    std::unique_ptr<Transaction> begin(Access access, Durability durability) override;

private:
    class Tx;
    friend class Tx;

    sqlite3* open();
    void checkpointWhenAsked();

    std::string path_;
    Pool<sqlite3*> pool_;
    std::vector<sqlite3*> all_;
    std::mutex writerMutex_;
    // Prepared statements per connection, keyed by their text; a connection is
    // used by one transaction at a time, so its map needs no lock.
    std::unordered_map<sqlite3*, std::unordered_map<std::string, sqlite3_stmt*>> statements_;

    sqlite3* checkpointDb_ = nullptr;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false;
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace zorvi::server
