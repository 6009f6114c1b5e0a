#pragma once
#include "Http.h"
#include "HttpClient.h"

#include <chrono>
#include <map>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>

namespace zorvi::server {

class Accounts;
class Store;

struct AssistantSettings {
    std::optional<OutgoingUrl> url;  // the base with "/chat/completions" appended
    std::string model;               // empty: the assistant is off
    std::string key;                 // sent as a bearer token when not empty
    std::int64_t perHour = 600;      // questions an hour for the whole service
    std::chrono::milliseconds timeout{80'000};
};

// POST /api/assistant/chat: a learner's question, with the lesson and, when
// sent, the code as context, passed to an OpenAI-compatible chat-completions
// endpoint. The limits live in the store, so every instance over one database
// counts the same questions. Nothing of the question, code or answer is logged.
class Assistant {
public:
    static constexpr std::size_t kMaxMessage = 800;
    static constexpr std::size_t kMaxLesson = 200;
    static constexpr std::size_t kMaxLanguage = 20;
    static constexpr std::size_t kMaxCode = 20'000;
    static constexpr std::int64_t kPerAccountHour = 30;
    static constexpr std::int64_t kPerAddressHour = 60;

    Assistant(Store& store, Accounts& accounts, AssistantSettings settings);
    asio::awaitable<Response> chat(const Request& request);

private:
    // Counts the question and marks it in flight; its admission time.
    std::int64_t admit(std::int64_t accountId, const std::string& clientAddress);
    void clearInFlight(std::int64_t accountId, std::int64_t admittedAt);

    Store& store_;
    Accounts& accounts_;
    AssistantSettings settings_;
    HttpClient client_;
    // Questions answered here whose in-flight mark is still being cleared (off
    // the answer's path): the account's next question here need not wait for it.
    std::mutex endedMutex_;
    std::multimap<std::int64_t, std::int64_t> ended_;  // account -> admission time
};

// The instructions the model gets before every question.
extern const char* const kTutorSystemPrompt;

}  // namespace zorvi::server
