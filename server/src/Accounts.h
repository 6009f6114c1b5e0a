#pragma once
#include "Http.h"

#include <cstdint>
#include <functional>

namespace zorvi::server {

class HashPool;
class Store;
struct Row;

// Registration with an e-mailed code, login, logout and the sessions behind
// bearer tokens. Nothing here tells whether an address has an account.
class Accounts {
public:
    Accounts(Store& store, HashPool& hashes, std::function<void()> mailQueued);

    asio::awaitable<Response> registerAccount(const Request& request);
    asio::awaitable<Response> verify(const Request& request);
    asio::awaitable<Response> resend(const Request& request);
    asio::awaitable<Response> login(const Request& request);
    asio::awaitable<Response> logout(const Request& request);

    // The account whose session the request's bearer token is; 401 otherwise.
    std::int64_t authenticate(const Request& request);
    // The same for a caller that looked the session up itself, so as to read
    // the account's own data in the same statement: `session` is the row of
    // sessions whose token_hash is sessionKey(request), its first two columns
    // account_id and last_used_at (null when there is none).
    std::int64_t authenticate(const Request& request, const Row* session);
    // The key of the request's session in sessions.token_hash; 401 without a token.
    static std::string sessionKey(const Request& request);

private:
    Store& store_;
    HashPool& hashes_;
    std::function<void()> mailQueued_;
};

}  // namespace zorvi::server
