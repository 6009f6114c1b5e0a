/*
 * Drives ArenaApi against a scripted HTTPS server and checks both what reaches the server and
 * which error text the caller gets. ArenaClient fills the stores, builds the AppState on them and
 * then the client on that state, while failureOf turns a call into its error text, empty for
 * success. Time is the test's own clock, so the timeout is checked without waiting for it. The
 * address test builds the same parts by hand, because its addresses need the server's port.
 */
#include "app/online/ArenaApi.h"

#include "app/core/AppState.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {

const QString unreachable = QStringLiteral("Arena není dostupná. Ověř připojení a zkus to znovu.");

// The arena client of a logged-in AppState whose service is the scripted server.
struct ArenaClient {
    // `apiBase`: the stored service address, "%1" standing for the server's own.
    explicit ArenaClient(bool loggedIn = true, const QString &apiBase = QStringLiteral("%1")) {
        // Without a login the secure store stays empty, and the state starts with no token.
        if (loggedIn) {
            s.secure->values.insert(QString::fromLatin1(AppState::tokenKey), QStringLiteral("tok-1"));
            s.secure->values.insert(QString::fromLatin1(AppState::userKey), QStringLiteral(R"({"name":"Eva"})"));
        }
        // The inner arg() puts the server's address into apiBase, the outer one puts the result
        // into the record. The default "%1" thus becomes exactly the server's address.
        s.preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                                     QStringLiteral(R"({"apiBase":"%1"})").arg(apiBase.arg(server.baseText())));
        // The stores are filled before this point so that the state finds the session and the
        // address when it starts.
        state = connectedState(s, server);
        api = std::make_unique<ArenaApi>(*state);
    }

    // The error text of a call, or empty when it succeeded.
    QString failureOf(QCoro::Task<Json> call) {
        // The wrapper drops the Json result, leaving a task without a value. It captures nothing
        // and takes the call as a parameter, which is moved into the coroutine's frame; captures
        // would be gone once the temporary lambda is destroyed.
        Started started([](QCoro::Task<Json> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(call)));
        EXPECT_TRUE(started.wait());
        return started.errorText();
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // client goes before the state it refers to, and the state before the server and the services.
    TestServices s;
    ScriptedHttpsServer server;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ArenaApi> api;
};

} // namespace

TEST(ArenaApi, withoutASessionNothingIsSent) {
    ArenaClient c(false);
    EXPECT_EQ(c.failureOf(c.api->get("/me")), "Nejprve se přihlas do Zorvi!.");
    EXPECT_EQ(c.failureOf(c.api->post("/join")), "Nejprve se přihlas do Zorvi!.");
    // An error text alone would not show that the check comes before sending; the empty request
    // list does.
    EXPECT_TRUE(c.server.requests().isEmpty());
}

TEST(ArenaApi, onlyHttpsAddressesAreUsedAndTheirOwnPathIsDropped) {
    struct Case {
        QString apiBase;
        QString failure; // empty: the request reaches /api/arena/me
    };
    // The capitals show that the scheme is compared without regard to case. The address with a
    // path, query and fragment must still lead to /api/arena/me, with nothing of its own left.
    const Case cases[] = {
        {"%1", ""},
        {"%1/sluzba/v2/?klic=1#cast", ""},
        {"HTTPS://127.0.0.1:%2", ""},
        {"http://127.0.0.1:%2", "Arena vyžaduje HTTPS připojení."},
        {"ftp://127.0.0.1:%2", "Arena vyžaduje HTTPS připojení."},
        {"https://", "Arena vyžaduje HTTPS připojení."},
        {"nic", "Arena vyžaduje HTTPS připojení."},
    };
    for (const Case &k : cases) {
        TestServices s;
        ScriptedHttpsServer server;
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, R"({"optedIn":true})"); });
        s.secure->values.insert(QString::fromLatin1(AppState::tokenKey), QStringLiteral("tok-1"));
        const QString base = QString(k.apiBase).replace("%1", server.baseText()).replace("%2", QString::number(server.port()));
        s.preferences->values.insert(QString::fromLatin1(AppState::recordKey), QStringLiteral(R"({"apiBase":"%1"})").arg(base));
        auto state = connectedState(s, server);
        ArenaApi api(*state);
        Started call([](ArenaApi &a) -> QCoro::Task<> {
            const Json me = co_await a.get(QStringLiteral("/me"));
            // Reached only when the call succeeds; an error leaves the coroutine at the line above
            // and is compared below.
            EXPECT_EQ(me["optedIn"], true);
        }(api));
        ASSERT_TRUE(call.wait()) << base.toStdString();
        EXPECT_EQ(call.errorText(), k.failure) << base.toStdString();
        if (k.failure.isEmpty()) {
            ASSERT_EQ(server.requests().size(), 1) << base.toStdString();
            EXPECT_EQ(server.requests()[0].path, "/api/arena/me") << base.toStdString();
        } else {
            EXPECT_TRUE(server.requests().isEmpty()) << base.toStdString();
        }
    }
}

TEST(ArenaApi, everyKindOfAnswerEndsWithItsOwnMessage) {
    struct Case {
        ScriptedReply reply;
        QString failure; // empty: success
    };
    // The rows show an order of checks. A body that is not JSON is reported first, whatever the
    // status, then JSON that is not an object, then the error member. An error of null counts as
    // absent and gives the message with the status, while an object is shown as its JSON text.
    const Case cases[] = {
        {ScriptedReply::json(200, R"({"weeklyXp":40})"), ""},
        {ScriptedReply::json(201, "{}"), ""},
        {ScriptedReply::json(204, ""), "Server nevrátil JSON (HTTP 204)."},
        {ScriptedReply::json(404, "<html><body>Nenalezeno</body></html>"), "Server nevrátil JSON (HTTP 404)."},
        {ScriptedReply::json(200, "OK"), "Server nevrátil JSON (HTTP 200)."},
        {ScriptedReply::json(200, R"([{"rank":1}])"), "Neplatná odpověď Areny."},
        {ScriptedReply::json(500, "\"chyba\""), "Neplatná odpověď Areny."},
        {ScriptedReply::json(403, R"({"error":"Nejdřív se připoj do Areny."})"), "Nejdřív se připoj do Areny."},
        {ScriptedReply::json(429, R"({"error":"Na tuto otázku už nemáš další pokusy."})"),
         "Na tuto otázku už nemáš další pokusy."},
        {ScriptedReply::json(400, R"({"error":{"code":7}})"), R"({"code":7})"},
        {ScriptedReply::json(500, R"({"error":null})"), "Chyba Areny: HTTP 500"},
        {ScriptedReply::json(500, "{}"), "Chyba Areny: HTTP 500"},
        {ScriptedReply::json(302, "{}"), "Chyba Areny: HTTP 302"},
        {ScriptedReply::json(401, R"({"error":"Neplatná relace."})"), "Neplatná relace."},
        {ScriptedReply::closed(), unreachable},
    };
    ArenaClient c;
    for (const Case &k : cases) {
        // The reply is copied into the lambda, which stays installed as the fallback. One client
        // serves all rows, so a failed call must not spoil the next.
        c.server.setFallback([reply = k.reply](const RecordedRequest &) { return reply; });
        EXPECT_EQ(c.failureOf(c.api->get("/me")), k.failure) << k.reply.status << " " << k.reply.body.constData();
    }
    // A 401 is an answer like the others: the session stays.
    EXPECT_EQ(c.state->token(), std::optional<QString>("tok-1"));
}

TEST(ArenaApi, anAnswerThatTakesLongerThanSixteenSecondsFails) {
    ArenaClient c;
    c.server.script(ScriptedReply::held(200, "{}"));
    Started call([](ArenaApi &api) -> QCoro::Task<> { co_await api.get(QStringLiteral("/leaderboard")); }(*c.api));
    // The clock may move only once the request is under way; otherwise the time would pass before
    // the call started to count it.
    ASSERT_TRUE(c.server.waitForRequests(1));
    // Stops 1 ms short of the limit. The wait after it is 100 ms of real time, giving a premature
    // failure the chance to show.
    c.s.time->advance(15'999);
    EXPECT_FALSE(call.wait(100));
    // 15,999 + 1,001 = 17,000 ms, one second past the limit.
    c.s.time->advance(1'001); // the answer would come at 17 s
    ASSERT_TRUE(call.wait());
    EXPECT_EQ(call.errorText(), unreachable);
    // Released only after the check, so the failure cannot have come from the answer.
    c.server.release();
}

TEST(ArenaApi, requestsCarryTheSessionAndJsonAndAPostWithoutBodySendsAnEmptyObject) {
    ArenaClient c;
    c.server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, "{}"); });
    Json body = Json::object();
    body["requestId"] = 7;
    body["accept"] = true;
    finish([](ArenaApi &api, Json b) -> QCoro::Task<> {
        co_await api.get(QStringLiteral("/friends"));
        co_await api.post(QStringLiteral("/join"));
        co_await api.post(QStringLiteral("/friends/respond"), std::move(b));
        // Another method name is passed on purpose: the last expected row has it arriving as a
        // POST with an empty object.
        co_await api.request(QStringLiteral("PUT"), QStringLiteral("/leave"));
    }(*c.api, body));
    const auto &r = c.server.requests();
    ASSERT_EQ(r.size(), 4);
    // Each row holds method, path and body. Bodies are compared byte by byte, so requestId must
    // also come before accept, the order in which they were inserted.
    const QList<QByteArray> expected[] = {{"GET", "/api/arena/friends", ""},
                                          {"POST", "/api/arena/join", "{}"},
                                          {"POST", "/api/arena/friends/respond", R"({"requestId":7,"accept":true})"},
                                          {"POST", "/api/arena/leave", "{}"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].method, expected[i][0]) << i;
        EXPECT_EQ(r[i].path, expected[i][1]) << i;
        EXPECT_EQ(r[i].body, expected[i][2]) << i;
        EXPECT_EQ(r[i].header("authorization"), "Bearer tok-1") << i;
        EXPECT_EQ(r[i].header("content-type"), "application/json") << i;
    }
}

TEST(ArenaApi, aLogoutTakesEffectWithTheNextCall) {
    ArenaClient c;
    c.server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, "{}"); });
    EXPECT_EQ(c.failureOf(c.api->get("/me")), "");
    finish(c.state->logout());
    // Counted after the logout, so a request the logout itself may send does not disturb the
    // comparison.
    const qsizetype sent = c.server.requests().size();
    // The same ArenaApi object is used again, so a token remembered from the first call would show
    // here.
    EXPECT_EQ(c.failureOf(c.api->get("/me")), "Nejprve se přihlas do Zorvi!.");
    EXPECT_EQ(c.server.requests().size(), sent);
}

} // namespace zorvi
