#pragma once
#include "Asio.h"
#include "Http.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace zorvi::server {

class Metrics;

// Limits against clients that send too much or too slowly.
struct HttpLimits {
    std::uint32_t headerBytes = 16 * 1024;
    std::uint64_t bodyBytes = 32u << 20;
    // A started request (or a TLS handshake) must be complete within this time.
    std::chrono::milliseconds readTimeout{30'000};
    // A keep-alive connection that sends nothing for this long is closed.
    std::chrono::milliseconds idleTimeout{60'000};
    std::size_t maxConnections = 10'000;
};

// HTTP/1.1 with keep-alive, plain or over TLS, on the I/O threads of one
// io_context; handlers run on the work executor, so a slow database or a
// full hash queue never holds up reading and writing.
class HttpServer {
public:
    HttpServer(asio::io_context& io, asio::any_io_executor work, HttpLimits limits,
        std::vector<asio::ip::address> trustedProxies, Metrics* metrics);

    // Starts accepting; returns the bound endpoint (port 0 picks a free one).
    asio::ip::tcp::endpoint listen(const asio::ip::tcp::endpoint& endpoint, const Router& router, asio::ssl::context* tls);
    std::size_t openConnections() const { return connections_.load(); }

private:
    asio::awaitable<void> accept(asio::ip::tcp::acceptor acceptor, const Router& router, asio::ssl::context* tls);
    asio::awaitable<void> connection(asio::ip::tcp::socket socket, const Router& router, asio::ssl::context* tls);
    template <class Stream>
    asio::awaitable<void> exchange(Stream& stream, const asio::ip::address& peer, const Router& router);

    asio::io_context& io_;
    asio::any_io_executor work_;
    HttpLimits limits_;
    std::vector<asio::ip::address> trustedProxies_;
    Metrics* metrics_;
    std::atomic<std::size_t> connections_{0};
};

}  // namespace zorvi::server
