#pragma once
#include "Asio.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvi::server {

// An absolute http:// or https:// address split for a request.
struct OutgoingUrl {
    bool tls = true;
    std::string host;    // without the brackets of an IPv6 literal
    std::string port;    // "443" or "80" when the address names none
    std::string target;  // the path (and query), at least "/"
};

// nullopt for anything but http:// or https:// with a host, or for an
// address with a user or password in it.
std::optional<OutgoingUrl> parseOutgoingUrl(std::string_view text);

// True for "localhost" and loopback IP literals.
bool loopbackHost(const std::string& host);

// A failed exchange: the peer could not be reached, broke off, or sent no
// complete answer before the limit (timedOut).
class OutgoingError : public std::runtime_error {
public:
    OutgoingError(const std::string& what, bool timedOut) : std::runtime_error(what), timedOut_(timedOut) {}
    bool timedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

struct OutgoingReply {
    unsigned status = 0;
    std::string body;
};

// Outgoing HTTP/1.1 requests as coroutines on the caller's executor, so a
// slow peer holds no thread. TLS peers are verified against the system's
// trust store and their host name; plain http goes only to loopback
// addresses (checked on the resolved addresses, not just the name).
class HttpClient {
public:
    HttpClient();

    asio::awaitable<OutgoingReply> post(const OutgoingUrl& url, std::string body,
        std::vector<std::pair<std::string, std::string>> headers, std::chrono::milliseconds limit);

private:
    asio::ssl::context tls_;
};

}  // namespace zorvi::server
