#pragma once
#include "Http.h"

#include <cstdint>
#include <functional>

namespace zorvi::server {

class HashPool;
class Store;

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

private:
    Store& store_;
    HashPool& hashes_;
    std::function<void()> mailQueued_;
};

}  // namespace zorvi::server
