/*
 * Passes a learner's question to a chat-completions service and returns the text of its answer.
 * chat() authenticates and validates, admit() applies the limits and marks the question as in
 * flight, and the mark is removed once the question ends, however it ends. The mark lives in
 * rate_events, where all instances see it; ended_ lists in memory the questions that are over but
 * whose mark may still be there. endedMutex_ guards that list and is never held during a database
 * call.
 */
#include "Assistant.h"

#include "Accounts.h"
#include "ApiError.h"
#include "Clock.h"
#include "Log.h"
#include "RateLimit.h"
#include "Store.h"
#include "Text.h"

namespace zorvi::server {
namespace {

namespace texts {
constexpr const char* kOff = "AI pomocník není na tomto serveru zapnutý.";
constexpr const char* kTooOften = "Na AI se ptáš moc často, zkus to za chvíli.";
constexpr const char* kBusy = "Počkej, až AI odpoví na předchozí otázku.";
constexpr const char* kNoQuestion = "Napiš otázku.";
constexpr const char* kMessageLong = "Otázka může mít nejvýš 800 znaků.";
constexpr const char* kLessonLong = "Název lekce může mít nejvýš 200 znaků.";
constexpr const char* kLanguageLong = "Jazyk lekce může mít nejvýš 20 znaků.";
constexpr const char* kCodeLong = "Přiložený kód může mít nejvýš 20 000 znaků.";
constexpr const char* kUpstreamFailed = "AI pomocník teď neodpovídá. Zkus to za chvíli.";
constexpr const char* kUpstreamSlow = "AI pomocník neodpověděl včas. Zkus kratší otázku.";
constexpr const char* kUpstreamEmpty = "AI pomocník nevrátil žádnou odpověď. Zkus otázku položit jinak.";
}  // namespace texts

// A question whose instance died is no longer in flight after this.
constexpr std::int64_t kInFlightStaleMs = 2 * kMinuteMs;

// Reads an optional text: a missing member becomes "", and one over the limit is refused with the
// given message. The limit applies before the caller trims, so surrounding spaces count.
std::string member(const Json& body, const char* name, std::size_t limit, const char* tooLong)
{
    std::string value = stringMember(body, name).value_or("");
    if (characters(value) > limit)
        throw ApiError(400, tooLong);
    return value;
}

// Puts the parts that were given before the question and leaves out empty ones. With only a lesson
// "Odkazy" the result is the lesson line, a blank line and the question; with nothing given, the
// question line alone.
std::string userContent(const std::string& question, const std::string& lesson, const std::string& language,
    const std::string& code)
{
    std::string content;
    if (!lesson.empty())
        content += "Aktuální lekce: " + lesson + "\n";
    if (!language.empty())
        content += "Jazyk lekce: " + language + "\n";
    if (!code.empty())
        content += "\nMůj současný kód:\n" + code + "\n";
    if (!content.empty())
        content += "\n";
    return content + "Moje otázka: " + question;
}

// The first choice's message text, or "" when the answer has none.
std::string answerText(const std::string& body)
{
    // With exceptions turned off, broken JSON yields a discarded value, which is not an object and
    // so ends in "".
    const Json reply = Json::parse(body, nullptr, false);
    if (!reply.is_object())
        return {};
    const auto choices = reply.find("choices");
    // The checks run left to right, so [0] is reached only on an array that has an element.
    if (choices == reply.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return {};
    const auto message = (*choices)[0].find("message");
    if (message == (*choices)[0].end() || !message->is_object())
        return {};
    const auto content = message->find("content");
    return content != message->end() && content->is_string() ? content->get<std::string>() : std::string();
}

}  // namespace

// Its last sentence tells the model that the lesson, its language and perhaps the code come first,
// which is the order userContent writes.
const char* const kTutorSystemPrompt =
    "Jsi Zorvi! AI, trpělivý a vlídný pomocník v aplikaci, ve které se děti a mladí lidé ve věku 10 až 15 let "
    "učí tvořit webové stránky v HTML, CSS a JavaScriptu. Jsou to začátečníci.\n"
    "- Odpovídej vždy česky, krátce a jednoduše, jako trpělivý učitel. Odborné slovo vždy vysvětli.\n"
    "- Vysvětluj na malém příkladu kódu.\n"
    "- Dávej přednost nápovědě a otázce, která žáka navede, před hotovým řešením. Celé řešení napiš jen tehdy, "
    "když si o něj žák výslovně řekne.\n"
    "- Drž se HTML, CSS, JavaScriptu a tématu aktuální lekce. Na jiná témata laskavě řekni, že pomáháš jen "
    "s tvorbou webu, a vrať se k lekci.\n"
    "- Povzbuzuj, nikdy se nevysmívej. Neptej se na osobní údaje.\n"
    "Na začátku otázky najdeš název a jazyk lekce, kterou žák právě dělá, a případně jeho současný kód.";

Assistant::Assistant(Store& store, Accounts& accounts, AssistantSettings settings)
    : store_(store), accounts_(accounts), settings_(std::move(settings))
{
}

// Returns the time of admission, which also identifies the mark: clearInFlight deletes by bucket
// and this exact time. A refused question records nothing and so uses up no allowance.
std::int64_t Assistant::admit(std::int64_t accountId, const std::string& clientAddress)
{
    enum class Verdict { Admitted, Busy, TooOften };
    const std::string account = std::to_string(accountId);
    const std::string inFlight = "assistant-busy:" + account;
    std::vector<std::int64_t> ended;
    {
        std::lock_guard lock(endedMutex_);
        // Copied out so that the lock is released before the transaction starts.
        for (auto [it, end] = ended_.equal_range(accountId); it != end; ++it)
            ended.push_back(it->second);
    }
    const std::int64_t now = nowMs();
    const Verdict verdict = store_.write([&](Transaction& tx) {
        // Two questions of one account, on any instance, take turns here.
        tx.lockAccount(accountId);
        // These questions are over but their posted deletion may not have run yet. Without this, a
        // quick follow-up would be refused as busy.
        for (const std::int64_t at : ended)
            tx.execute("DELETE FROM rate_events WHERE bucket = ? AND at = ?", {inFlight, at});
        // A mark older than two minutes no longer blocks. The upstream timeout should stay below
        // that, or a second question could start beside the first.
        if (rate::count(tx, inFlight, now - kInFlightStaleMs) > 0)
            return Verdict::Busy;
        const std::int64_t hourAgo = now - kHourMs;
        // Three hourly limits: per account, per client address, and for the whole service from the
        // settings.
        if (rate::count(tx, "assistant:" + account, hourAgo) >= Assistant::kPerAccountHour
            || rate::count(tx, "assistant-ip:" + clientAddress, hourAgo) >= Assistant::kPerAddressHour
            || rate::count(tx, "assistant-all", hourAgo) >= settings_.perHour)
            return Verdict::TooOften;
        rate::record(tx, inFlight, now);
        // These three events stay even if the service fails later, so a failed question still
        // counts towards the hour.
        rate::record(tx, "assistant:" + account, now);
        rate::record(tx, "assistant-ip:" + clientAddress, now);
        rate::record(tx, "assistant-all", now);
        return Verdict::Admitted;
    }, Store::Durability::Relaxed);  // marks that only limit: not worth a disk sync before the question goes out
    if (verdict == Verdict::Busy)
        throw ApiError(429, texts::kBusy);
    if (verdict == Verdict::TooOften)
        throw ApiError(429, texts::kTooOften);
    return now;
}

// Deletes the mark from the store, then its entry from ended_. A database failure is only logged,
// because this runs as a posted task with no request left to answer.
void Assistant::clearInFlight(std::int64_t accountId, std::int64_t admittedAt)
{
    try {
        store_.write([&](Transaction& tx) {
            tx.execute("DELETE FROM rate_events WHERE bucket = ? AND at = ?",
                {"assistant-busy:" + std::to_string(accountId), admittedAt});
        }, Store::Durability::Relaxed);
    } catch (const std::exception& e) {
        // The mark goes stale by itself.
        log::warning(std::string("assistant: cannot clear the question in flight: ") + e.what());
    }
    // Comes after the deletion, so admit() can still see the entry until the row is gone. It is
    // dropped after a failure too; the mark then blocks until it turns two minutes old.
    std::lock_guard lock(endedMutex_);
    for (auto [it, end] = ended_.equal_range(accountId); it != end; ++it) {
        if (it->second == admittedAt) {
            // The erased iterator must not be advanced, hence the break; one entry belongs to one
            // question.
            ended_.erase(it);
            break;
        }
    }
}

asio::awaitable<Response> Assistant::chat(const Request& request)
{
    const std::int64_t accountId = accounts_.authenticate(request);
    // Without a model or an address the assistant is off, and every authenticated caller gets a
    // 503.
    if (settings_.model.empty() || !settings_.url)
        throw ApiError(503, texts::kOff);
    const Json body = parseRequestObject(request.body);
    const std::string message = trimmed(member(body, "message", kMaxMessage, texts::kMessageLong));
    if (message.empty())
        throw ApiError(400, texts::kNoQuestion);
    const std::string lesson = trimmed(member(body, "lesson", kMaxLesson, texts::kLessonLong));
    const std::string language = trimmed(member(body, "language", kMaxLanguage, texts::kLanguageLong));
    // Not trimmed, unlike the others, so the code keeps its indentation and line breaks.
    const std::string code = member(body, "code", kMaxCode, texts::kCodeLong);

    // Comes after all validation, so a malformed question neither counts nor leaves a mark.
    const std::int64_t admittedAt = admit(accountId, request.clientAddress);
    // However the question ends, its mark is cleared after the answer has gone out.
    struct Ended {
        Assistant& assistant;
        asio::any_io_executor executor;
        std::int64_t accountId;
        std::int64_t admittedAt;
        // Runs on every way out from here, by return or by exception.
        ~Ended()
        {
            {
                // Listed at once, before the task is posted, so the account's next question on
                // this instance is let through even if it arrives before the deletion.
                std::lock_guard lock(assistant.endedMutex_);
                assistant.ended_.emplace(accountId, admittedAt);
            }
            // Posted, so the database write does not delay the answer. The values are copied
            // because this object is gone when the task runs; the Assistant itself has to outlive
            // it.
            asio::post(executor, [&assistant = assistant, accountId = accountId, admittedAt = admittedAt] {
                assistant.clearInFlight(accountId, admittedAt);
            });
        }
    } ended{*this, co_await asio::this_coro::executor, accountId, admittedAt};

    Json messages = Json::array();
    messages.push_back({{"role", "system"}, {"content", kTutorSystemPrompt}});
    messages.push_back({{"role", "user"}, {"content", userContent(message, lesson, language, code)}});
    Json upstream = Json::object();
    upstream["model"] = settings_.model;
    upstream["messages"] = std::move(messages);
    upstream["temperature"] = 0.3;
    upstream["stream"] = false;
    std::vector<std::pair<std::string, std::string>> headers;
    // Without a key no Authorization header is sent, for services that need none.
    if (!settings_.key.empty())
        headers.emplace_back("Authorization", "Bearer " + settings_.key);

    OutgoingReply reply;
    try {
        auto posting = client_.post(*settings_.url, upstream.dump(), std::move(headers), settings_.timeout);
        reply = co_await std::move(posting);
    } catch (const OutgoingError& e) {
        log::warning(std::string("assistant: upstream ") + (e.timedOut() ? "timed out" : "failed") + ": " + e.what());
        // The user learns only whether it was slow or failed; the details stay in the log.
        throw ApiError(502, e.timedOut() ? texts::kUpstreamSlow : texts::kUpstreamFailed);
    }
    // Any status outside 200 to 299, redirects included, counts as a failure.
    if (reply.status < 200 || reply.status > 299) {
        log::warning("assistant: upstream answered HTTP " + std::to_string(reply.status));
        throw ApiError(502, texts::kUpstreamFailed);
    }
    std::string answer = answerText(reply.body);
    // Trimmed only for the test: an answer of mere spaces is refused, any other is passed on as it
    // came.
    if (trimmed(answer).empty()) {
        log::warning("assistant: upstream answer without text");
        throw ApiError(502, texts::kUpstreamEmpty);
    }
    co_return jsonResponse(200, Json{{"answer", std::move(answer)}});
}

}  // namespace zorvi::server
