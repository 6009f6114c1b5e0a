/*
 * Checks which address a request is counted under, given its peer, its X-Forwarded-For header and
 * the trusted proxies.
 */
#include "ClientAddress.h"

#include <gtest/gtest.h>

using namespace zorvi::server;

TEST(ClientAddress, believesForwardedForOnlyFromTrustedProxies)
{
    const std::vector<asio::ip::address> trusted = {asio::ip::make_address("127.0.0.1"), asio::ip::make_address("10.0.0.5")};
    struct Case {
        const char* peer;
        const char* forwardedFor;
        const char* client;
    };
    const Case cases[] = {
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", "203.0.113.7", "203.0.113.7"},
        {"::ffff:127.0.0.1", "203.0.113.7", "203.0.113.7"},
        {"127.0.0.1", "198.51.100.1, 203.0.113.7", "203.0.113.7"},      // the client cannot push a fake hop in front
        {"127.0.0.1", "198.51.100.1, 203.0.113.7, 10.0.0.5", "203.0.113.7"},  // trusted hops are skipped
        {"127.0.0.1", "10.0.0.5", "10.0.0.5"},
        {"127.0.0.1", "2001:db8::1", "2001:db8::1"},
        {"127.0.0.1", "nonsense, 10.0.0.5", "10.0.0.5"},
        {"192.0.2.9", "203.0.113.7", "192.0.2.9"},  // an untrusted peer's header is ignored
        {"::ffff:192.0.2.9", "", "192.0.2.9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clientAddress(asio::ip::make_address(c.peer), c.forwardedFor, trusted), c.client) << c.peer << " " << c.forwardedFor;
}
