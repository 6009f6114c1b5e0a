#pragma once
#include "Pool.h"
#include "Store.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;

namespace zorvi::server {

// The shared store: a small pool of libpq connections to one PostgreSQL
// database, which several instances can use at once. The password comes the
// libpq way (PGPASSFILE or PGPASSWORD), never in the address.
class PostgresStore final : public Store {
public:
    explicit PostgresStore(std::string url, std::size_t connections = 8);
    ~PostgresStore() override;

    std::unique_ptr<Transaction> begin(Access access, Durability durability) override;

private:
    class Tx;
    friend class Tx;
    struct Connection {
        pg_conn* conn = nullptr;
        // Statement text -> name of its server-side prepared statement.
        std::unordered_map<std::string, std::string> prepared;
    };

    Connection* acquire();
    void connect(Connection& connection);

    std::string url_;
    Pool<Connection*> pool_;
    std::vector<std::unique_ptr<Connection>> all_;
    std::atomic<bool> lz4Refused_{false};  // said once in the log
};

}  // namespace zorvi::server
