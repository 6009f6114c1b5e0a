/*
 * Splits an outgoing address into its parts and posts a JSON body to it over a connection used
 * once. The parsed address goes into post, which looks up the host, drops endpoints that plain
 * http may not use, connects, and for TLS does the handshake; exchange then writes the request and
 * reads the reply on either kind of stream. One deadline, set before the lookup, runs through all
 * of this. Network and protocol errors leave post as OutgoingError.
 */
#include "HttpClient.h"

#include <algorithm>
#include <charconv>

namespace zorvi::server {
namespace {

using tcp = asio::ip::tcp;

// 4 << 20 is 4194304 bytes, 4 MiB. A longer reply body ends the read with an error.
constexpr std::uint64_t kMaxReplyBytes = 4u << 20;

bool loopbackAddress(asio::ip::address address)
{
    // An IPv4 address can arrive as ::ffff:127.0.0.1. The IPv6 test knows only ::1, so the mapped
    // form is unwrapped first.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address.is_loopback();
}

template <class Stream>
asio::awaitable<OutgoingReply> exchange(Stream& stream, const http::request<http::string_body>& request,
    std::chrono::steady_clock::time_point deadline)
{
    auto& tcp = beast::get_lowest_layer(stream);
    tcp.expires_at(deadline);
    co_await http::async_write(stream, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxReplyBytes);
    // The same point in time again, not a new allowance: what the write used up is gone for the
    // read.
    tcp.expires_at(deadline);
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    auto response = parser.release();
    co_return OutgoingReply{response.result_int(), std::move(response.body())};
}

}  // namespace

std::optional<OutgoingUrl> parseOutgoingUrl(std::string_view text)
{
    OutgoingUrl url;
    std::string_view rest;
    if (text.starts_with("https://")) {
        rest = text.substr(8);
    } else if (text.starts_with("http://")) {
        url.tls = false;
        rest = text.substr(7);
    } else {
        return std::nullopt;
    }
    const auto slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    url.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (url.target.front() != '/')
        url.target.insert(0, "/");
    // A fragment is for the client alone and does not belong in a request line: "/a#b" is sent as
    // "/a".
    if (const auto hash = url.target.find('#'); hash != std::string::npos)
        url.target.erase(hash);
    // Only the host part is searched, so an @ in the path or query is accepted.
    if (authority.find('@') != std::string_view::npos || authority.empty())
        return std::nullopt;
    std::string_view port;
    // The colons of an IPv6 literal would be taken for the port's, hence the brackets:
    // "[::1]:8443" gives host "::1" and port "8443".
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        url.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return std::nullopt;
        port = after.empty() ? std::string_view() : after.substr(1);
    } else {
        const auto colon = authority.find(':');
        url.host = std::string(authority.substr(0, colon));
        port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
    }
    // The host is written into the Host header, where a line break would start another header.
    if (url.host.empty() || url.host.find_first_of(" \t\r\n") != std::string::npos)
        return std::nullopt;
    if (port.empty()) {
        url.port = url.tls ? "443" : "80";
    } else {
        unsigned n = 0;
        // The whole text must be digits: "80x" stops early and is refused, as are 0 and 65536.
        // Writing the number back drops leading zeros, so "0443" becomes "443".
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
        if (ec != std::errc() || end != port.data() + port.size() || n == 0 || n > 65535)
            return std::nullopt;
        url.port = std::to_string(n);
    }
    return url;
}

bool loopbackHost(const std::string& host)
{
    if (host == "localhost")
        return true;
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    // No lookup happens here: a name other than "localhost" does not parse as an address and gives
    // false.
    return !ec && loopbackAddress(address);
}

HttpClient::HttpClient() : tls_(asio::ssl::context::tls_client)
{
    tls_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
        | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    tls_.set_default_verify_paths();
    // Without this a client handshake would go on even when the certificate check fails.
    tls_.set_verify_mode(asio::ssl::verify_peer);
}

asio::awaitable<OutgoingReply> HttpClient::post(const OutgoingUrl& url, std::string body,
    std::vector<std::pair<std::string, std::string>> headers, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto executor = co_await asio::this_coro::executor;

    http::request<http::string_body> request(http::verb::post, url.target, 11);
    // Puts back the brackets that parsing removed from an IPv6 literal.
    request.set(http::field::host, url.host.find(':') == std::string::npos ? url.host : "[" + url.host + "]");
    request.set(http::field::user_agent, "zorvi-server");
    request.set(http::field::content_type, "application/json");
    request.set(http::field::accept, "application/json");
    // Set after the defaults and replacing fields of the same name, so a caller can override the
    // content type.
    for (auto& [name, value] : headers)
        request.set(name, value);
    request.body() = std::move(body);
    request.keep_alive(false);
    // Derives Content-Length from the body, so it has to follow the body's assignment.
    request.prepare_payload();

    try {
        std::vector<tcp::endpoint> found;
        boost::system::error_code notLiteral;
        const auto literal = asio::ip::make_address(url.host, notLiteral);
        if (!notLiteral) {
            // An address needs no lookup, nor the trip to the resolver's thread and back.
            found.emplace_back(literal, static_cast<unsigned short>(std::stoul(url.port)));
        } else {
            tcp::resolver resolver(executor);
            for (const auto& entry : co_await resolver.async_resolve(url.host, url.port, asio::use_awaitable))
                found.push_back(entry.endpoint());
        }
        std::vector<tcp::endpoint> endpoints;
        for (const auto& endpoint : found) {
            if (url.tls || loopbackAddress(endpoint.address()))
                endpoints.push_back(endpoint);
        }
        // OutgoingError is not a system_error, so it passes the catch below unchanged.
        if (endpoints.empty())
            throw OutgoingError("no usable address for the host", false);

        beast::tcp_stream stream(executor);
        stream.expires_at(deadline);
        co_await stream.async_connect(endpoints, asio::use_awaitable);
        stream.socket().set_option(tcp::no_delay(true));
        if (!url.tls) {
            OutgoingReply reply = co_await exchange(stream, request, deadline);
            boost::system::error_code ignored;
            stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            co_return reply;
        }
        beast::ssl_stream<beast::tcp_stream> secure(std::move(stream), tls_);
        // The name is sent in the first handshake message, so it must be set before the handshake.
        if (!SSL_set_tlsext_host_name(secure.native_handle(), url.host.c_str()))
            throw OutgoingError("cannot set the TLS server name", false);
        // A valid chain alone would also admit a certificate issued for another host; this ties it
        // to the one asked for.
        secure.set_verify_callback(asio::ssl::host_name_verification(url.host));
        beast::get_lowest_layer(secure).expires_at(deadline);
        co_await secure.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
        OutgoingReply reply = co_await exchange(secure, request, deadline);
        co_return reply;
    } catch (const boost::system::system_error& e) {
        // The clock is checked too, so that another error arriving after the deadline, such as a
        // late lookup failure, counts as a timeout.
        const bool timedOut = e.code() == beast::error::timeout || std::chrono::steady_clock::now() >= deadline;
        throw OutgoingError(e.code().message(), timedOut);
    }
}

}  // namespace zorvi::server
