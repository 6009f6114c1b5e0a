#pragma once
#include "Asio.h"
#include "Json.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvi::server::test {

// An OpenAI-compatible chat-completions endpoint on 127.0.0.1 (plain HTTP),
// standing in for a model server: it records what it receives and answers
// as told.
class FakeAssistant {
public:
    enum class Mode {
        Answer,  // 200 with the answer text as the first choice
        Fail,    // 500 with an error object
        Empty,   // 200 with a choice whose content is empty
        Hold,    // no answer until release() (or the server gives up)
    };
    struct Received {
        std::string target;
        std::string authorization;
        Json body;
    };

    explicit FakeAssistant(std::chrono::milliseconds delay = {});
    ~FakeAssistant();
    FakeAssistant(const FakeAssistant&) = delete;
    FakeAssistant& operator=(const FakeAssistant&) = delete;

    unsigned short port() const { return port_; }
    // The base to give --assistant-url.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

    void setMode(Mode mode) { mode_ = mode; }
    void setAnswer(std::string answer);
    // Lets every held request be answered.
    void release() { held_ = false; }
    std::vector<Received> received();
    // Waits up to 10 s until at least `count` requests have arrived.
    bool waitForRequests(std::size_t count);

private:
    asio::awaitable<void> accept(asio::ip::tcp::acceptor acceptor);
    asio::awaitable<void> serve(asio::ip::tcp::socket socket);

    asio::io_context io_;
    unsigned short port_ = 0;
    std::chrono::milliseconds delay_;
    std::atomic<Mode> mode_{Mode::Answer};
    std::atomic<bool> held_{true};
    std::mutex mutex_;
    std::string answer_ = "Zkus to takhle.";
    std::vector<Received> received_;
    std::vector<std::thread> threads_;
};

}  // namespace zorvi::server::test
