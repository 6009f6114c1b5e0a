// The rewards request over real HTTPS on loopback, and the readers of the
// profile it answers.

#include "app/core/AppState.h"
#include "app/online/RewardsClient.h"
#include "tests/support/ScriptedHttpsServer.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {

// The state is declared after the services and the server it is connected to. Members are
// destroyed in reverse order, so it goes first, while both still exist.
struct RewardsWorld {
    explicit RewardsWorld(bool loggedIn = true) {
        // The token goes into the store before connectedState runs. Without it the request ends
        // with the login text.
        if (loggedIn)
            services.secure->values.insert(AppState::tokenKey, QStringLiteral("tok-1"));
        state = connectedState(services, server);
    }
    // The request's failure text, or empty after success.
    QString failureOf(const char *method, const char *path, std::optional<Json> body = std::nullopt) {
        // The lambda captures nothing and takes the method, path and body by value. A coroutine
        // keeps its parameters in its own frame, while captures would live in the temporary
        // closure, which is gone after this statement.
        Started call([](AppState &s, QString m, QString p, std::optional<Json> b) -> QCoro::Task<> {
            co_await rewards::request(s, m, p, b);
        }(*state, QString::fromLatin1(method), QString::fromLatin1(path), std::move(body)));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that answers a QString.
        EXPECT_TRUE(call.wait());
        return call.errorText();
    }
    TestServices services;
    ScriptedHttpsServer server;
    std::unique_ptr<AppState> state;
};

} // namespace

TEST(RewardsRequest, sendsTheSessionToThePathBelowTheRewardsAndAnEmptyObjectForAPostWithoutBody) {
    RewardsWorld w;
    // Scripted replies are used in the order they are queued, one for each of the three requests
    // below.
    w.server.script(ScriptedReply::json(200, R"({"streak":3})"));
    w.server.script(ScriptedReply::json(200, R"({"profile":{}})"));
    w.server.script(ScriptedReply::json(200, R"({"profile":{}})"));
    const Json profile = finish(rewards::request(*w.state, "GET", "/me", std::nullopt));
    EXPECT_EQ(profile, Json::parse(R"({"streak":3})"));
    finish(rewards::request(*w.state, "POST", "/freeze/buy", std::nullopt));
    // The order of these two insertions matters: the sent body is compared byte by byte further
    // down, and alphabetical order would put answerIndex first.
    Json body = Json::object();
    body["challengeId"] = "d-7";
    body["answerIndex"] = 2;
    finish(rewards::request(*w.state, "POST", "/daily/submit", body));

    const auto &sent = w.server.requests();
    // ASSERT ends the test here if a request is missing, since the lines below index the list up
    // to 2.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/api/arena/rewards/me");
    EXPECT_TRUE(sent[0].body.isEmpty());
    // The GET has an empty body and still carries the JSON content type.
    for (const RecordedRequest &r : sent) {
        EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
    }
    EXPECT_EQ(sent[1].method, "POST");
    EXPECT_EQ(sent[1].path, "/api/arena/rewards/freeze/buy");
    EXPECT_EQ(sent[1].body, "{}");
    EXPECT_EQ(sent[2].path, "/api/arena/rewards/daily/submit");
    EXPECT_EQ(sent[2].body, R"({"challengeId":"d-7","answerIndex":2})");
}

TEST(RewardsRequest, everyFailureHasItsOwnMessageAndA401LeavesTheSessionAlone) {
    RewardsWorld w;
    struct Case {
        const char *name;
        ScriptedReply reply;
        QString message;
    };
    // A body that cannot be parsed is reported with its status, while a parsed list fails even
    // with status 200, because an object is expected. An error member that is not text is shown as
    // its JSON, so 42 becomes "42". A null error counts as missing and leaves the general text
    // with the status.
    const Case cases[] = {
        {"closed", ScriptedReply::closed(), "Nelze se připojit k Areně. Zkontroluj internet."},
        {"html page", ScriptedReply::json(500, "<html><body>Chyba</body></html>"), "Server nevrátil JSON (HTTP 500)."},
        {"a list", ScriptedReply::json(200, "[1,2]"), "Server poslal neplatnou odpověď."},
        {"error member", ScriptedReply::json(409, R"({"error":"Na to nemáš dost Zorvíků."})"), "Na to nemáš dost Zorvíků."},
        {"error of another kind", ScriptedReply::json(409, R"({"error":42})"), "42"},
        {"null error", ScriptedReply::json(503, R"({"error":null})"), "Odměny nejsou dostupné (HTTP 503)."},
        {"401", ScriptedReply::json(401, R"({"error":"Neplatné přihlášení."})"), "Neplatné přihlášení."},
    };
    for (const Case &c : cases) {
        // The handler owns a copy of the reply and gives it to every request until the next round
        // replaces it.
        w.server.setFallback([reply = c.reply](const RecordedRequest &) { return reply; });
        EXPECT_EQ(w.failureOf("POST", "/freeze/buy"), c.message) << c.name;
    }
    // The 401 was the last case, so a token that is still here has survived it. The tutor's client
    // treats the same status differently and ends the session.
    EXPECT_EQ(w.state->token(), std::optional<QString>("tok-1"));
}

TEST(RewardsRequest, givesUpAfter18SecondsOnTheInjectedClock) {
    RewardsWorld w;
    // A held reply is kept back until release(), so nothing but the clock can end this call.
    w.server.script(ScriptedReply::held(200, "{}"));
    Started call([](AppState &s) -> QCoro::Task<> { co_await rewards::request(s, "GET", "/me", std::nullopt); }(*w.state));
    // The clock may move once the request is on its way. Advancing it earlier could let the time
    // limit start from the already advanced time.
    ASSERT_TRUE(w.server.waitForRequests(1));
    w.services.time->advance(rewards::timeoutMs - 1);
    // The condition is never true, so this just runs the event loop for a while and gives a
    // timeout that comes one millisecond too early the chance to show.
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(call.done());
    // Together with the step above this makes exactly timeoutMs, the first moment at which the
    // call has to end.
    w.services.time->advance(1);
    ASSERT_TRUE(call.wait());
    // A timeout reads the same as a closed connection.
    EXPECT_EQ(call.errorText(), "Nelze se připojit k Areně. Zkontroluj internet.");
    w.server.release();
}

TEST(RewardsRequest, withoutASessionOrOverPlainHttpNothingIsSent) {
    RewardsWorld loggedOut(false);
    EXPECT_EQ(loggedOut.failureOf("GET", "/me"), "Přihlas se do svého účtu Zorvi!.");

    TestServices services;
    services.secure->values.insert(AppState::tokenKey, QStringLiteral("tok-1"));
    ScriptedHttpsServer server;
    // The stored record points at the same port but with http. The token is present too, so the
    // scheme alone is the reason for the refusal.
    services.preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                                        QStringLiteral(R"({"apiBase":"http://127.0.0.1:%1"})").arg(server.port()));
    auto state = connectedState(services, server);
    Started call([](AppState &s) -> QCoro::Task<> { co_await rewards::request(s, "GET", "/me", std::nullopt); }(*state));
    ASSERT_TRUE(call.wait());
    EXPECT_EQ(call.errorText(), "Pro odměny je potřeba HTTPS server.");
    // Both refusals come from the client itself, before anything reaches a server.
    EXPECT_TRUE(loggedOut.server.requests().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(RewardsProfile, membersAreReadAsWholeNumbersAndMissingOnesAsZero) {
    const std::optional<Json> profile = Json::parse(R"({"coins": 49.9, "streak": -2.5, "freezes": "2",
        "todayDone": true, "recoveryAvailable": 1, "calendar": {"day": "x"}})");
    // Fractions are cut towards zero: 49.9 gives 49 and -2.5 gives -2, where rounding down would
    // give -3.
    EXPECT_EQ(rewards::number(profile, "coins"), 49);
    EXPECT_EQ(rewards::number(profile, "streak"), -2);
    // A number written as text is not converted. It reads as 0, just like a missing member or a
    // missing profile.
    EXPECT_EQ(rewards::number(profile, "freezes"), 0);
    EXPECT_EQ(rewards::number(profile, "maxFreezes"), 0);
    EXPECT_EQ(rewards::number(std::nullopt, "coins"), 0);
    EXPECT_TRUE(rewards::flag(profile, "todayDone"));
    EXPECT_FALSE(rewards::flag(profile, "recoveryAvailable")) << "only the JSON value true counts";
    EXPECT_FALSE(rewards::flag(std::nullopt, "todayDone"));
    // The calendar here is an object and not a list, so it reads as an empty list.
    EXPECT_TRUE(rewards::list(profile, "calendar").empty());
}

TEST(RewardsProfile, theDailyTaskFillsInWhatIsMissing) {
    struct Case {
        const char *profile;
        // The id stays a JSON value because it may be a number or text, as 7 and "d-1" show, and
        // null stands for a missing one.
        Json id;
        QString question;
        QStringList choices;
        qint64 attemptsLeft, reward;
        bool solved;
    };
    // A daily member that is a list counts as missing. The reward falls back to 15 and the
    // attempts to 0. Choices that are not text become their JSON form, so 2 and null turn into "2"
    // and "null". For solved, a text such as "ano" is not true.
    const Case cases[] = {
        {R"({})", nullptr, "", {}, 0, 15, false},
        {R"({"daily": []})", nullptr, "", {}, 0, 15, false},
        {R"({"daily": {"id": 7, "question": "Co je <p>?", "choices": ["Odstavec", 2, null],
             "attemptsLeft": 3, "reward": 20, "solved": true}})",
         7, "Co je <p>?", {"Odstavec", "2", "null"}, 3, 20, true},
        {R"({"daily": {"id": "d-1", "attemptsLeft": 0, "solved": "ano"}})", "d-1", "", {}, 0, 15, false},
    };
    for (const Case &c : cases) {
        const rewards::Daily task = rewards::daily(Json::parse(c.profile));
        EXPECT_EQ(task.id, c.id) << c.profile;
        EXPECT_EQ(task.question, c.question) << c.profile;
        EXPECT_EQ(task.choices, c.choices) << c.profile;
        EXPECT_EQ(task.attemptsLeft, c.attemptsLeft) << c.profile;
        EXPECT_EQ(task.reward, c.reward) << c.profile;
        EXPECT_EQ(task.solved, c.solved) << c.profile;
    }
}

TEST(RewardsProfile, dayLabelsDeltasAndChangeMessages) {
    // The label is the two digits of the day in a fully padded date, so "2026-03-02" gives "02".
    // An unpadded date, a missing day and a bare string outside an object all give the dash.
    const std::pair<const char *, QString> days[] = {
        {R"({"day": "2026-03-02", "done": true})", "02"},
        {R"({"day": "2026-3-2"})", "–"},
        {R"({"done": true})", "–"},
        {R"("2026-03-02")", "–"},
    };
    for (const auto &[entry, label] : days)
        EXPECT_EQ(rewards::dayLabel(Json::parse(entry)), label) << entry;
    // As with the flags above, the text "true" does not count as done.
    EXPECT_TRUE(rewards::dayDone(Json::parse(R"({"day": "2026-03-02", "done": true})")));
    EXPECT_FALSE(rewards::dayDone(Json::parse(R"({"day": "2026-03-02", "done": "true"})")));

    // Positive changes get an explicit plus, zero gets no sign and negative ones keep their minus.
    const std::pair<qint64, QString> deltas[] = {{0, "0"}, {5, "+5"}, {1, "+1"}, {-5, "-5"}};
    for (const auto &[delta, text] : deltas)
        EXPECT_EQ(rewards::deltaText(delta), text) << delta;
    const rewards::HistoryEntry bare = rewards::historyEntry(Json::parse("{}"));
    EXPECT_EQ(bare.delta, 0);
    EXPECT_EQ(bare.description, "Odměna");

    // A message in the answer wins over the member correct, and a null message counts as missing.
    // Without a message, an explicit false asks for another try, and an answer without correct
    // counts as done.
    const std::pair<const char *, QString> answers[] = {
        {R"({"correct": false})", "Zkus to znovu."},
        {R"({})", "Hotovo!"},
        {R"({"correct": true})", "Hotovo!"},
        {R"({"correct": false, "message": "Vedle."})", "Vedle."},
        {R"({"message": null, "correct": false})", "Zkus to znovu."},
    };
    for (const auto &[answer, text] : answers)
        EXPECT_EQ(rewards::changeMessage(Json::parse(answer)), text) << answer;
}

} // namespace zorvi
