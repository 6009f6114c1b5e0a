/*
 * Settles which address a request is counted under by starting at the peer and stepping back
 * through X-Forwarded-For for as long as the hop just reached is a trusted proxy.
 */
#include "ClientAddress.h"

#include <algorithm>

namespace zorvi::server {

asio::ip::address plainAddress(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

std::string clientAddress(const asio::ip::address& peer, std::string_view forwardedFor,
    const std::vector<asio::ip::address>& trustedProxies)
{
    const auto trusted = [&](const asio::ip::address& a) {
        // Only the address being tested is unmapped, so trustedProxies must hold IPv4 proxies in
        // plain form to match.
        return std::find(trustedProxies.begin(), trustedProxies.end(), plainAddress(a)) != trustedProxies.end();
    };
    std::string client = plainAddress(peer).to_string();
    if (forwardedFor.empty() || !trusted(peer))
        return client;
    // Walk from the nearest hop outward; each trusted proxy vouches for the one before it.
    std::string_view rest = forwardedFor;
    // For "A, B, P" from a trusted peer, with P trusted too, client becomes P, then B, and the
    // walk stops. A is never read, since B could have made it up.
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        std::string_view hop = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        while (!hop.empty() && (hop.front() == ' ' || hop.front() == '\t'))
            hop.remove_prefix(1);
        while (!hop.empty() && (hop.back() == ' ' || hop.back() == '\t'))
            hop.remove_suffix(1);
        boost::system::error_code ec;
        const auto address = asio::ip::make_address(std::string(hop), ec);
        // An empty hop or an IPv4 address with a port ends the walk here too.
        if (ec)
            return client;  // Unreadable: stay with the last hop we could trust.
        client = plainAddress(address).to_string();
        if (!trusted(address))
            return client;
    }
    return client;
}

}  // namespace zorvi::server
