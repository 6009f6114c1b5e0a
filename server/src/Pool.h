/*
 * Lends out connections under one mutex: add fills the idle list, acquire takes from it, and each
 * acquire needs a matching release, or later callers wait for ever.
 */
#pragma once
#include <condition_variable>
#include <mutex>
#include <vector>

namespace zorvi::server {

// Database connections shared by the request threads: acquire waits until
// one is free.
template <class Connection>
class Pool {
public:
    void add(Connection connection)
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(connection);
    }

    Connection acquire()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wake-ups and a connection that another thread took first.
        ready_.wait(lock, [this] { return !idle_.empty(); });
        Connection connection = idle_.back();
        idle_.pop_back();
        return connection;
    }

    void release(Connection connection)
    {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(connection);
        }
        // Notified after the inner block has unlocked, so the woken thread can take the mutex at
        // once.
        ready_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Connection> idle_;
};

}  // namespace zorvi::server
