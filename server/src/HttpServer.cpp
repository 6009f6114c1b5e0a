/*
 * Accepts connections, reads HTTP requests from them, has the Router answer and writes the answers
 * back, with a log line and metrics for each handled request. Every listening endpoint has an
 * accept coroutine, which starts one coroutine per connection on a strand of its own; handlers run
 * on work_ while that coroutine waits. All listeners share the count in connections_. The router
 * and the TLS context are held by reference and pointer, so they must outlive the coroutines.
 */
#include "HttpServer.h"

#include "ApiError.h"
#include "ClientAddress.h"
#include "Log.h"
#include "Metrics.h"

#include <boost/algorithm/string/predicate.hpp>

namespace zorvi::server {
namespace {

using tcp = asio::ip::tcp;
using HttpResponse = http::response<http::string_body>;

// The read buffer's capacity, in bytes, that a connection may keep between two requests: 16384.
constexpr std::size_t kKeptReadBytes = 16 * 1024;

// How keep_alive is expressed depends on the version given to the constructor: HTTP/1.1 needs a
// header to close, HTTP/1.0 one to stay open. prepare_payload takes the length from the body and
// so comes after it.
HttpResponse toHttp(Response response, unsigned version, bool keepAlive)
{
    HttpResponse out(static_cast<http::status>(response.status), version);
    out.set(http::field::server, "zorvi-server");
    out.set(http::field::content_type, response.contentType);
    out.set(http::field::cache_control, "no-store");
    if (!response.allow.empty())
        out.set(http::field::allow, response.allow);
    out.keep_alive(keepAlive);
    out.body() = std::move(response.body);
    out.prepare_payload();
    return out;
}

// "Bearer " is seven characters, matched in any case: "bearer abc" gives "abc". A missing header,
// another scheme or nothing after the space gives an empty string.
std::string bearerToken(const http::request<http::string_body>& request)
{
    const auto value = request[http::field::authorization];
    if (value.size() > 7 && boost::algorithm::istarts_with(value, "Bearer "))
        return std::string(value.substr(7));
    return {};
}

// The header may occur several times; the values are joined in their order, so "a" and "b, c"
// become "a,b, c", one list.
std::string forwardedFor(const http::request<http::string_body>& request)
{
    std::string all;
    for (const auto& field : boost::make_iterator_range(request.equal_range("X-Forwarded-For")))
        all.append(all.empty() ? "" : ",").append(field.value());
    return all;
}

// Gives back the place that accept took in connections_, however the connection's coroutine ends.
struct Counted {
    std::atomic<std::size_t>& count;
    ~Counted() { count.fetch_sub(1); }
};

}  // namespace

HttpServer::HttpServer(asio::io_context& io, asio::any_io_executor work, HttpLimits limits,
    std::vector<asio::ip::address> trustedProxies, Metrics* metrics)
    : io_(io), work_(std::move(work)), limits_(limits), trustedProxies_(std::move(trustedProxies)), metrics_(metrics)
{
    for (auto& address : trustedProxies_)
        address = plainAddress(address);
}

// Opens and binds before returning, so a port already in use throws to the caller; only accepting
// goes on in the background. With port 0 the returned endpoint holds the port the system chose.
tcp::endpoint HttpServer::listen(const tcp::endpoint& endpoint, const Router& router, asio::ssl::context* tls)
{
    tcp::acceptor acceptor(io_);
    acceptor.open(endpoint.protocol());
    // Lets a restarted server bind while old connections on the port still linger.
    acceptor.set_option(asio::socket_base::reuse_address(true));
    // Leaves the IPv4 side of the port free for a listener of its own. It has to be set before
    // bind.
    if (endpoint.address().is_v6())
        acceptor.set_option(asio::ip::v6_only(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    const tcp::endpoint bound = acceptor.local_endpoint();
    asio::co_spawn(io_, accept(std::move(acceptor), router, tls), asio::detached);
    return bound;
}

asio::awaitable<void> HttpServer::accept(tcp::acceptor acceptor, const Router& router, asio::ssl::context* tls)
{
    for (;;) {
        boost::system::error_code ec;
        // The new socket gets a strand as its executor, so the handlers of one connection do not
        // overlap even if several threads run io_.
        tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(io_), asio::redirect_error(asio::use_awaitable, ec));
        if (ec == asio::error::operation_aborted)
            co_return;
        if (ec) {
            // Out of file descriptors, for instance: wait a moment instead of spinning.
            log::warning("accept failed: " + ec.message());
            asio::steady_timer pause(io_, std::chrono::milliseconds(100));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        // fetch_add returns the count before the addition: with a limit of 100 the 100th
        // connection sees 99 and stays, the next sees 100 and is closed. Adding first makes taking
        // a place one atomic step, so two listeners cannot both take the last one.
        if (connections_.fetch_add(1) >= limits_.maxConnections) {
            connections_.fetch_sub(1);
            socket.close(ec);
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        // Read beforehand, because the call below moves the socket and its arguments are evaluated
        // in no fixed order.
        auto executor = socket.get_executor();
        asio::co_spawn(executor, connection(std::move(socket), router, tls), asio::detached);
    }
}

asio::awaitable<void> HttpServer::connection(tcp::socket socket, const Router& router, asio::ssl::context* tls)
{
    // Comes first, so that the early returns below also give the place back.
    Counted counted{connections_};
    boost::system::error_code ec;
    // Fails when the client has already gone.
    const asio::ip::address peer = socket.remote_endpoint(ec).address();
    if (ec)
        co_return;
    beast::tcp_stream stream(std::move(socket));
    if (!tls) {
        co_await exchange(stream, peer, router);
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        co_return;
    }
    beast::ssl_stream<beast::tcp_stream> secure(std::move(stream), *tls);
    // A client that connects and then stays silent would otherwise hold its place without end.
    beast::get_lowest_layer(secure).expires_after(limits_.readTimeout);
    co_await secure.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return;
    co_await exchange(secure, peer, router);
    // A short limit for the TLS goodbye, since the client may not answer it. The result does not
    // matter: the connection ends here either way.
    beast::get_lowest_layer(secure).expires_after(std::chrono::seconds(2));
    co_await secure.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
}

template <class Stream>
asio::awaitable<void> HttpServer::exchange(Stream& stream, const asio::ip::address& peer, const Router& router)
{
    auto& tcp = beast::get_lowest_layer(stream);
    // Outlives a single request, because a read may already have brought in the start of the next
    // one.
    beast::flat_buffer buffer;
    boost::system::error_code ec;

    // Answers a request that cannot be read to its end, then closes. What the
    // client still sends is read and dropped for a moment, so that closing does
    // not reset the connection before the client has read the answer.
    const auto refuse = [&](unsigned status, const char* message) -> asio::awaitable<void> {
        // The request may have failed before its version was known, so 1.1 is used. The connection
        // cannot be kept: where a next request would begin is unknown.
        HttpResponse response = toHttp(errorResponse(status, message), 11, false);
        tcp.expires_after(limits_.readTimeout);
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return;
        tcp.expires_after(std::chrono::seconds(2));
        std::vector<char> sink(64 * 1024);
        // Ends at twice the body limit, at an error or at the client's close. The two seconds
        // cover all these reads together, as the timer is not set again inside the loop.
        for (std::uint64_t drained = 0; drained < 2 * limits_.bodyBytes;) {
            const std::size_t n = co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
            if (ec)
                break;
            drained += n;
        }
    };

    for (;;) {
        // A parser takes one message only, so each round needs a new one.
        http::request_parser<http::string_body> parser;
        parser.header_limit(limits_.headerBytes);
        parser.body_limit(limits_.bodyBytes);
        // Covers the wait for the next request as well as the reading of its header.
        tcp.expires_after(limits_.idleTimeout);
        co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == http::error::header_limit) {
            co_await refuse(431, errors::kBodyTooLarge);
            co_return;
        }
        // A declared length over the limit is refused before any of the body is read.
        if (ec == http::error::body_limit) {
            co_await refuse(413, errors::kBodyTooLarge);
            co_return;
        }
        // The client has closed, broken off or stayed idle too long; there is nobody to answer.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof
            || ec == asio::error::connection_reset || ec == asio::ssl::error::stream_truncated)
            co_return;
        if (ec) {
            // bad_target serves only to get at the category shared by the HTTP errors. Other
            // failures, such as those of the network, close without an answer.
            if (ec.category() == beast::http::make_error_code(http::error::bad_target).category())  // HTTP parse errors
                co_await refuse(400, errors::kBadRequest);
            co_return;
        }
        if (parser.content_length() && *parser.content_length() > limits_.bodyBytes) {
            co_await refuse(413, errors::kBodyTooLarge);
            co_return;
        }
        // The body is read in pieces no larger than the buffer's free room, a
        // few hundred bytes at first: room for all of it saves dozens of reads.
        // The length was checked against the limit above.
        if (const auto length = parser.content_length(); length && *length > buffer.capacity() - buffer.size())
            buffer.reserve(buffer.size() + static_cast<std::size_t>(*length));
        // From here a single span covers the interim answer and the whole body.
        tcp.expires_after(limits_.readTimeout);
        // Clients such as curl wait for this before sending a large body.
        if (boost::algorithm::iequals(parser.get()[http::field::expect], "100-continue")) {
            http::response<http::empty_body> proceed(http::status::continue_, 11);
            co_await http::async_write(stream, proceed, asio::redirect_error(asio::use_awaitable, ec));
            if (ec)
                co_return;
        }
        // Goes on with the same parser and buffer, which hold the header and perhaps part of the
        // body. The limit can still be hit here by a chunked body, which declares no length.
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == http::error::body_limit) {
            co_await refuse(413, errors::kBodyTooLarge);
            co_return;
        }
        if (ec)
            co_return;

        http::request<http::string_body> raw = parser.release();
        Request request;
        request.method = raw.method();
        // The router compares whole paths, so the query is cut off: "/api/x?y=1" becomes "/api/x".
        // Without a "?" the target is taken whole.
        request.path = std::string(raw.target().substr(0, raw.target().find('?')));
        request.body = std::move(raw.body());
        request.bearerToken = bearerToken(raw);
        request.clientAddress = clientAddress(peer, forwardedFor(raw), trustedProxies_);

        // The handler's time counts against none of the connection's limits.
        tcp.expires_never();
        const auto started = std::chrono::steady_clock::now();
        // Nothing runs yet: the coroutine starts when co_spawn puts it on work_. It refers to
        // request, which lives in this frame until the await is over.
        auto handling = router.dispatch(request);
        Response response = co_await asio::co_spawn(work_, std::move(handling), asio::use_awaitable);
        // Includes any wait for a turn on work_, but neither the reading of the request nor the
        // writing of the answer.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const bool keepAlive = raw.keep_alive();
        const unsigned status = response.status;
        HttpResponse out = toHttp(std::move(response), raw.version(), keepAlive);
        tcp.expires_after(limits_.readTimeout);
        // A failed write does not return at once: the request has been handled, so it is still
        // logged and counted before ec is looked at.
        co_await http::async_write(stream, out, asio::redirect_error(asio::use_awaitable, ec));

        // The access log: never a body, a header value or the query.
        char millis[32];
        // Seconds to milliseconds with one decimal: 0.0123 is logged as "12.3ms".
        std::snprintf(millis, sizeof millis, "%.1fms", seconds * 1000);
        log::info(std::string(http::to_string(request.method)) + " " + router.routeName(request.path) + " "
            + std::to_string(status) + " " + millis + " " + request.clientAddress);
        if (metrics_)
            metrics_->recordRequest(router.routeName(request.path), status, seconds);
        if (ec || !keepAlive)
            co_return;
        // An idle connection keeps no room that a large body needed; the
        // room of a small request stays for the next one.
        if (buffer.capacity() > kKeptReadBytes)
            buffer.shrink_to_fit();
    }
}

}  // namespace zorvi::server
