#pragma once
#include "Asio.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvi::server {

// The address a request is counted under: the peer's, or, only when the peer
// is one of the trusted proxies, the last address of X-Forwarded-For that is
// not a trusted proxy itself. Forwarded headers from anyone else are ignored.
std::string clientAddress(const asio::ip::address& peer, std::string_view forwardedFor,
    const std::vector<asio::ip::address>& trustedProxies);

// IPv4 addresses seen through an IPv6 socket (::ffff:a.b.c.d) as plain IPv4.
asio::ip::address plainAddress(const asio::ip::address& address);

}  // namespace zorvi::server
