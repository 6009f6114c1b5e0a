#pragma once
#include "Asio.h"

#include <atomic>
#include <string>

namespace zorvi::server {

// Argon2id password hashes (libsodium's interactive limits) on a few worker
// threads of their own, so that request threads never wait on a hash. When
// every worker is busy and the queue is full, a call fails at once with 503.
class HashPool {
public:
    HashPool(unsigned workers, unsigned queueLimit);
    ~HashPool();

    asio::awaitable<std::string> hash(std::string password);
    asio::awaitable<bool> verify(std::string hash, std::string password);
    // A hash of a random password: unknown addresses are checked against it, so
    // that they take as long as known ones.
    const std::string& dummyHash() const { return dummyHash_; }

    static std::string hashNow(const std::string& password);
    static bool verifyNow(const std::string& hash, const std::string& password);

private:
    template <class F>
    asio::awaitable<std::invoke_result_t<F>> run(F work);

    asio::thread_pool pool_;
    std::atomic<unsigned> pending_{0};
    const unsigned capacity_;
    std::string dummyHash_;
};

}  // namespace zorvi::server
