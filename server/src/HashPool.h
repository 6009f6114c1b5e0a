#pragma once
#include "Asio.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace zorvi::server {

// Argon2id password hashes (libsodium's interactive limits) in a few
// single-threaded worker processes, so that request threads never wait on a
// hash. Processes, not threads: each hash maps, faults in and unmaps 64 MB,
// and threads of one process doing that stall each other on the shared page
// tables. The workers run this program again with kWorkerFlag and talk over a
// socket pair; one that dies is started again and its request tried once
// more. The sockets have an I/O thread of their own, so that the pool does not
// depend on the server's io context, which is made after it and goes before
// it. When every worker is busy and the queue is full, a call fails at once
// with 503.
class HashPool {
public:
    static constexpr const char* kWorkerFlag = "--hash-worker";

    // Starts the workers; throws when one cannot be started.
    HashPool(unsigned workers, unsigned queueLimit);
    ~HashPool();

    asio::awaitable<std::string> hash(std::string password);
    asio::awaitable<bool> verify(std::string hash, std::string password);
    // A hash of a random password: unknown addresses are checked against it, so
    // that they take as long as known ones.
    const std::string& dummyHash() const { return dummyHash_; }

    static std::string hashNow(const std::string& password);
    static bool verifyNow(const std::string& hash, const std::string& password);

    // The worker process: answers requests on stdin/stdout until stdin closes.
    static int workerMain();

private:
    struct Worker {
        explicit Worker(asio::io_context& io) : socket(io) {}
        asio::local::stream_protocol::socket socket;
        pid_t pid = -1;
    };
    struct Waiter;

    asio::awaitable<std::string> run(std::string frame);
    asio::awaitable<std::string> exchange(std::string frame);
    asio::awaitable<bool> talk(Worker& worker, const std::string& request, std::string& answer);
    asio::awaitable<Worker*> acquire();
    void release(Worker* worker);
    void start(Worker& worker);
    void stop(Worker& worker);

    std::atomic<unsigned> pending_{0};
    const unsigned capacity_;
    std::string dummyHash_;

    // Touched only on thread_, once it runs.
    std::vector<std::unique_ptr<Worker>> workers_;
    std::deque<Worker*> idle_;  // in turn, so that a dead one is found soon
    std::deque<Waiter*> waiters_;
    // Last, so that calls still waiting on it end before the rest goes.
    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning_{io_.get_executor()};
    std::thread thread_;
};

}  // namespace zorvi::server
