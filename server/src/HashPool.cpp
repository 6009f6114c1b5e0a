#include "HashPool.h"

#include "ApiError.h"
#include "Crypto.h"

#include <sodium.h>

namespace zorvi::server {

HashPool::HashPool(unsigned workers, unsigned queueLimit)
    : pool_(workers), capacity_(workers + queueLimit), dummyHash_(hashNow(crypto::newToken()))
{
}

HashPool::~HashPool()
{
    pool_.join();
}

std::string HashPool::hashNow(const std::string& password)
{
    std::string out(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("password hash: out of memory");
    out.resize(out.find('\0'));
    return out;
}

bool HashPool::verifyNow(const std::string& hash, const std::string& password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

namespace {

template <class F>
asio::awaitable<std::invoke_result_t<F>> invoke(F work)
{
    co_return work();
}

}  // namespace

template <class F>
asio::awaitable<std::invoke_result_t<F>> HashPool::run(F work)
{
    if (pending_.fetch_add(1) >= capacity_) {
        pending_.fetch_sub(1);
        throw ApiError(503, errors::kOverloaded);
    }
    struct Done {
        std::atomic<unsigned>& pending;
        ~Done() { pending.fetch_sub(1); }
    } done{pending_};
    // Named, not a temporary inside the co_await: GCC 12 mishandles the
    // lifetime of temporaries in co_await expressions.
    auto task = invoke(std::move(work));
    auto result = co_await asio::co_spawn(pool_, std::move(task), asio::use_awaitable);
    co_return result;
}

asio::awaitable<std::string> HashPool::hash(std::string password)
{
    auto task = run([password = std::move(password)] { return hashNow(password); });
    co_return co_await std::move(task);
}

asio::awaitable<bool> HashPool::verify(std::string hash, std::string password)
{
    auto task = run([hash = std::move(hash), password = std::move(password)] { return verifyNow(hash, password); });
    co_return co_await std::move(task);
}

}  // namespace zorvi::server
