/*
 * Plays a chat completion server on loopback, recording each request and replying with a set
 * answer, an empty one or an error, optionally after a delay or a hold. One coroutine accepts
 * connections and starts another per connection, all run by two threads. The test's thread shares
 * the answer and the recorded requests with them under a mutex.
 */
#include "support/FakeAssistant.h"

namespace zorvi::server::test {

using tcp = asio::ip::tcp;

FakeAssistant::FakeAssistant(std::chrono::milliseconds delay) : delay_(delay)
{
    // Port 0 lets the system pick a free one, which is read back before the acceptor moves into
    // its coroutine. The coroutine is spawned ahead of the threads because run() returns at once
    // when there is no work.
    tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    port_ = acceptor.local_endpoint().port();
    asio::co_spawn(io_, accept(std::move(acceptor)), asio::detached);
    for (int i = 0; i < 2; ++i)
        threads_.emplace_back([this] { io_.run(); });
}

FakeAssistant::~FakeAssistant()
{
    // Stopping first makes run() return even with connections open; otherwise the joins could wait
    // forever.
    io_.stop();
    for (auto& thread : threads_)
        thread.join();
}

void FakeAssistant::setAnswer(std::string answer)
{
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

std::vector<FakeAssistant::Received> FakeAssistant::received()
{
    std::lock_guard lock(mutex_);
    return received_;
}

bool FakeAssistant::waitForRequests(std::size_t count)
{
    // At most 1000 steps of 10 ms, about 10 s. The lock is taken anew in each step, so requests
    // can be recorded in between.
    for (int i = 0; i < 1000; ++i) {
        if (received().size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

asio::awaitable<void> FakeAssistant::accept(tcp::acceptor acceptor)
{
    for (;;) {
        // A strand per connection keeps its handlers from running at the same time on both
        // threads.
        tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(io_), asio::use_awaitable);
        socket.set_option(tcp::no_delay(true));
        // Fetched before the socket is moved into the next call's argument.
        auto executor = socket.get_executor();
        asio::co_spawn(executor, serve(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> FakeAssistant::serve(tcp::socket socket)
{
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    for (;;) {
        http::request<http::string_body> request;
        // A closed connection arrives as an error code and ends the loop without an exception. The
        // buffer lives outside the loop, as it may already hold bytes of the next request.
        co_await http::async_read(stream, buffer, request, asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return;
        std::string answer;
        {
            // The lock ends with this block, before any co_await. The answer is copied, so a later
            // setAnswer affects only later requests.
            std::lock_guard lock(mutex_);
            // Parsing without exceptions: a malformed body is recorded as a discarded value.
            received_.push_back({std::string(request.target()), std::string(request[http::field::authorization]),
                Json::parse(request.body(), nullptr, false)});
            answer = answer_;
        }
        // The mode is fixed per request, while held_ is read again at each step of the wait.
        const Mode mode = mode_;
        asio::steady_timer wait(stream.get_executor());
        if (delay_.count() > 0) {
            wait.expires_after(delay_);
            co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        // Held for at most 30 s, in steps, so a test that never releases still ends.
        for (int step = 0; mode == Mode::Hold && held_ && step < 3000; ++step) {
            wait.expires_after(std::chrono::milliseconds(10));
            co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        http::response<http::string_body> response(mode == Mode::Fail ? http::status::internal_server_error : http::status::ok, 11);
        response.set(http::field::content_type, "application/json");
        if (mode == Mode::Fail) {
            response.body() = Json{{"error", {{"message", "model overloaded"}, {"type", "server_error"}}}}.dump();
        } else {
            Json message = {{"role", "assistant"}, {"content", mode == Mode::Empty ? "" : answer}};
            Json choice = {{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
            response.body() = Json{{"id", "chatcmpl-1"}, {"object", "chat.completion"}, {"choices", Json::array({choice})}}.dump();
        }
        response.keep_alive(request.keep_alive());
        // Sets the length header from the body, so it has to come after the body is filled in.
        response.prepare_payload();
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
        if (ec || !request.keep_alive())
            co_return;
    }
}

}  // namespace zorvi::server::test
