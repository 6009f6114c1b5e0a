#include "app/core/AppState.h"
#include "app/platform/ZorviError.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestKeychain.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {

const QString unreachable = QStringLiteral("Server není dostupný. Zkontroluj HTTPS a připojení k internetu.");
const QString expired =
    QStringLiteral("Přihlášení vypršelo. Přejdi na Účet a znovu se přihlas. Lekce ani projekty se nesmažou.");
const QByteArray sessionAnswer = R"({"token":"tok-2","user":{"name":"Eva","email":"eva@example.cz"}})";
const QByteArray emptySync = R"({"data":{}})";

using Machine = Device;

} // namespace

TEST(Account, everyKindOfAnswerEndsWithItsOwnMessage) {
    struct Case {
        ScriptedReply reply;
        QString message; // empty: success
    };
    const Case cases[] = {
        {ScriptedReply::json(200, "{}"), ""},
        {ScriptedReply::json(201, R"({"ok":true})"), ""},
        {ScriptedReply::json(200, "[1,2]"), "Neplatná odpověď serveru."},
        {ScriptedReply::json(404, "\"text\""), "Neplatná odpověď serveru."},
        {ScriptedReply::json(200, "OK"), "Server vrátil neplatnou odpověď (HTTP 200)."},
        {ScriptedReply::json(502, "<html>Bad gateway</html>"), "Server vrátil neplatnou odpověď (HTTP 502)."},
        {ScriptedReply::json(500, ""), "Server vrátil neplatnou odpověď (HTTP 500)."},
        {ScriptedReply::json(403, "<html>Forbidden</html>"), "Přístup k API je zablokovaný (HTTP 403). Zkontroluj server."},
        {ScriptedReply::json(403, R"({"error":"Účet je zablokovaný."})"), "Účet je zablokovaný."},
        {ScriptedReply::json(500, "{}"), "Chyba serveru (500)."},
        {ScriptedReply::json(503, R"({"error":null})"), "Chyba serveru (503)."},
        {ScriptedReply::json(302, "{}"), "Chyba serveru (302)."},
        {ScriptedReply::json(422, R"({"error":"Neplatný e-mail."})"), "Neplatný e-mail."},
        {ScriptedReply::json(400, R"({"error":{"code":7}})"), R"({"code":7})"},
        {ScriptedReply::json(401, R"({"error":"Nejdřív se přihlas."})"), "Nejdřív se přihlas."}, // no session to end
        {ScriptedReply::closed(), unreachable},
    };
    Machine m;
    AppState &state = m.ready();
    for (const Case &c : cases) {
        m.server.setFallback([reply = c.reply](const RecordedRequest &) { return reply; });
        EXPECT_EQ(m.failureOf(state.resend("eva@example.cz")), c.message) << c.reply.status << " " << c.reply.body.constData();
    }
    EXPECT_FALSE(state.token());
}

TEST(Account, aCallWithoutACompleteAnswerWithinTwelveSecondsFails) {
    Machine m;
    AppState &state = m.ready();
    m.server.script(ScriptedReply::held(200, "{}"));
    Started resend(state.resend("eva@example.cz"));
    ASSERT_TRUE(m.server.waitForRequests(1));
    m.s.time->advance(11'999);
    EXPECT_FALSE(resend.wait(100));
    m.s.time->advance(1);
    ASSERT_TRUE(resend.wait());
    EXPECT_EQ(resend.errorText(), unreachable);
    m.server.release();
}

TEST(Account, requestsGoToTheServiceWithTrimmedTextsButThePasswordAsTyped) {
    Machine m;
    AppState &state = m.ready();
    m.server.script(ScriptedReply::json(200, "{}"));
    m.server.script(ScriptedReply::json(200, "{}"));
    m.server.script(ScriptedReply::json(200, sessionAnswer));
    m.server.script(ScriptedReply::json(200, emptySync));
    m.server.script(ScriptedReply::json(200, "{}"));
    finish(state.registerAccount("  Eva  ", " eva@example.cz\t", "  heslo s mezerami  "));
    finish(state.resend(" eva@example.cz "));
    finish(state.verify(" eva@example.cz ", " 123456 "));
    finish(state.resend("eva@example.cz"));

    EXPECT_EQ(m.paths(), (QStringList{"POST /api/auth/register", "POST /api/auth/resend", "POST /api/auth/verify",
                                      "PUT /api/sync", "POST /api/auth/resend"}));
    const auto &r = m.server.requests();
    EXPECT_EQ(r[0].body, R"({"name":"Eva","email":"eva@example.cz","password":"  heslo s mezerami  "})");
    EXPECT_EQ(r[1].body, R"({"email":"eva@example.cz"})");
    EXPECT_EQ(r[2].body, R"({"email":"eva@example.cz","code":"123456"})");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].header("content-type"), "application/json");
        EXPECT_TRUE(r[i].header("authorization").isEmpty()) << i;
    }
    EXPECT_EQ(r[3].header("authorization"), "Bearer tok-2");
    EXPECT_EQ(r[4].header("authorization"), "Bearer tok-2");
    // The password is never kept anywhere.
    EXPECT_FALSE(m.s.storedRecord().contains("heslo"));
    EXPECT_FALSE(m.keychain.stored("session_user")->contains("heslo"));
}

TEST(Account, loginStoresTheSessionTokenFirstAndShowsItBeforeTheFirstSynchronisationEnds) {
    Machine m;
    AppState &state = m.ready();
    m.server.script(ScriptedReply::json(200, sessionAnswer));
    m.server.script(ScriptedReply::held(200, emptySync));
    Started login(state.login("eva@example.cz", "tajné heslo"));
    ASSERT_TRUE(m.server.waitForRequests(2));
    // Stored and shown while the first synchronisation still waits.
    EXPECT_FALSE(login.done());
    EXPECT_EQ(state.token(), std::optional<QString>("tok-2"));
    ASSERT_TRUE(state.user());
    EXPECT_EQ((*state.user())["name"], "Eva");
    EXPECT_TRUE(state.syncing());
    EXPECT_EQ(m.keychain.recorder->calls, (QStringList{"write session_token", "write session_user"}));
    EXPECT_EQ(m.keychain.stored("session_token"), std::optional<QString>("tok-2"));
    EXPECT_EQ(m.keychain.stored("session_user"), std::optional<QString>(R"({"name":"Eva","email":"eva@example.cz"})"));
    m.server.release();
    ASSERT_TRUE(login.wait());
    EXPECT_FALSE(login.failed()) << login.errorText().toStdString();
    EXPECT_FALSE(state.syncing());
    EXPECT_TRUE(m.s.log->lines.isEmpty());

    // A new start on this computer restores the session.
    TestServices again;
    again.secureStore = m.keychain.store;
    auto restored = connectedState(again, m.server);
    EXPECT_EQ(restored->token(), std::optional<QString>("tok-2"));
    EXPECT_TRUE(restored->user());
}

TEST(Account, loginSucceedsWhenTheFirstSynchronisationFails) {
    Machine m;
    AppState &state = m.ready();
    m.server.script(ScriptedReply::json(200, sessionAnswer));
    m.server.setFallback([](const RecordedRequest &) { return ScriptedReply::closed(); });
    EXPECT_EQ(m.failureOf(state.login("eva@example.cz", "heslo")), QString());
    EXPECT_EQ(state.token(), std::optional<QString>("tok-2"));
    EXPECT_EQ(m.s.log->lines, QStringList{QStringLiteral("První synchronizace počká: ") + unreachable});
}

TEST(Account, aSessionAnswerWithoutATextTokenAndAUserObjectFailsAndStoresNothing) {
    for (const char *answer : {R"({"user":{}})", R"({"token":5,"user":{}})", R"({"token":"t"})", R"({"token":"t","user":"Eva"})"}) {
        Machine m;
        AppState &state = m.ready();
        m.server.script(ScriptedReply::json(200, answer));
        EXPECT_EQ(m.failureOf(state.login("eva@example.cz", "heslo")), "Server vrátil neplatnou odpověď přihlášení.") << answer;
        EXPECT_FALSE(state.token());
        EXPECT_TRUE(m.keychain.recorder->calls.isEmpty()) << answer;
    }
}

TEST(Account, aLoginRefusedWith401ShowsTheServiceTextAndKeepsTheSession) {
    Machine m(true);
    AppState &state = m.ready();
    m.server.script(ScriptedReply::json(401, R"({"error":"Špatné heslo."})"));
    EXPECT_EQ(m.failureOf(state.login("eva@example.cz", "špatně")), "Špatné heslo.");
    EXPECT_EQ(state.token(), std::optional<QString>("tok-1"));
    EXPECT_TRUE(m.keychain.recorder->calls.isEmpty());
}

TEST(Account, a401EndsOnlyTheSessionWhoseTokenTheCallCarried) {
    // The current session: logged out, the stored session deleted.
    {
        Machine m(true);
        AppState &state = m.ready();
        int notified = 0;
        state.addListener([&] { ++notified; });
        m.server.script(ScriptedReply::json(401, R"({"error":"Token neplatí."})"));
        EXPECT_EQ(m.failureOf(state.synchronize()), expired);
        EXPECT_FALSE(state.token());
        EXPECT_FALSE(state.user());
        EXPECT_FALSE(state.syncing());
        EXPECT_EQ(m.keychain.recorder->calls, (QStringList{"remove session_token", "remove session_user"}));
        EXPECT_EQ(m.keychain.stored("session_token"), std::nullopt);
        EXPECT_GE(notified, 3); // start, session dropped, end
    }
    // A late 401 for the old token after the learner logged in again.
    {
        Machine m(true);
        AppState &state = m.ready();
        m.server.script(ScriptedReply::held(401, "{}")); // the sync of tok-1
        m.server.script(ScriptedReply::json(200, "{}")); // logout
        m.server.script(ScriptedReply::json(200, sessionAnswer)); // login: tok-2
        Started sync(state.synchronize());
        ASSERT_TRUE(m.server.waitForRequests(1));
        finish(state.logout());
        finish(state.login("eva@example.cz", "heslo")); // its first sync returns at once: one is running
        EXPECT_EQ(state.token(), std::optional<QString>("tok-2"));
        m.server.release();
        ASSERT_TRUE(sync.wait());
        EXPECT_EQ(sync.errorText(), expired);
        EXPECT_EQ(state.token(), std::optional<QString>("tok-2"));
        EXPECT_EQ(m.keychain.stored("session_token"), std::optional<QString>("tok-2"));
        EXPECT_EQ(m.server.requests()[0].header("authorization"), "Bearer tok-1");
        EXPECT_EQ(m.server.requests()[1].header("authorization"), "Bearer tok-1");
        EXPECT_EQ(m.server.requests().size(), 3);
    }
}

TEST(Account, logoutEndsTheSessionOnThisComputerAlsoWhenTheServiceIsUnreachable) {
    for (const bool online : {true, false}) {
        Machine m(true);
        AppState &state = m.ready();
        m.server.setFallback([online](const RecordedRequest &) {
            return online ? ScriptedReply::json(200, "{}") : ScriptedReply::closed();
        });
        int notified = 0;
        state.addListener([&] { ++notified; });
        EXPECT_EQ(m.failureOf(state.logout()), QString()) << online;
        EXPECT_FALSE(state.token());
        EXPECT_FALSE(state.user());
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(m.paths().value(0), "POST /api/auth/logout");
        EXPECT_EQ(m.server.requests().value(0).header("authorization"), "Bearer tok-1");
        EXPECT_EQ(m.server.requests().value(0).body, "{}");
        EXPECT_EQ(m.keychain.recorder->calls, (QStringList{"remove session_token", "remove session_user"}));
        EXPECT_EQ(m.keychain.stored("session_token"), std::nullopt);
        EXPECT_EQ(m.keychain.stored("session_user"), std::nullopt);
    }
}

TEST(Account, aServiceAddressThatIsNotHttpsSendsNothing) {
    Machine m;
    m.s.preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                                   QStringLiteral(R"({"apiBase":"http://127.0.0.1:%1"})").arg(m.server.port()));
    AppState &state = m.ready();
    EXPECT_EQ(m.failureOf(state.login("eva@example.cz", "heslo")), "Účet vyžaduje HTTPS.");
    EXPECT_EQ(m.failureOf(state.registerAccount("Eva", "eva@example.cz", "heslo")), "Účet vyžaduje HTTPS.");
    EXPECT_EQ(m.failureOf(state.resend("eva@example.cz")), "Účet vyžaduje HTTPS.");
    EXPECT_EQ(m.failureOf(state.verify("eva@example.cz", "1")), "Účet vyžaduje HTTPS.");
    EXPECT_TRUE(m.server.requests().isEmpty());
}

TEST(Account, theServiceAddressKeepsOnlyTheOriginOfAValidHttpsAddress) {
    struct Case {
        const char *typed;
        const char *stored; // nullptr: refused
    };
    const Case cases[] = {
        {"  https://skola.example.cz/zorvi/api?x=1#top  ", "https://skola.example.cz"},
        {"https://skola.example.cz:443/", "https://skola.example.cz"},
        {"https://SKOLA.example.cz:8443", "https://skola.example.cz:8443"},
        {"https://[::1]:9000/x", "https://[::1]:9000"},
        {"http://skola.example.cz", nullptr},
        {"https://eva:heslo@skola.example.cz", nullptr},
        {"https://eva@skola.example.cz", nullptr},
        {"https://@skola.example.cz", nullptr},
        {"https://", nullptr},
        {"skola.example.cz", nullptr},
        {"", nullptr},
        {"https://skola example.cz", nullptr},
    };
    TestServices s;
    auto state = readyState(s);
    for (const Case &c : cases) {
        const QString before = state->apiBase();
        try {
            state->setApiBase(QString::fromUtf8(c.typed));
            EXPECT_TRUE(c.stored) << c.typed << " was accepted as " << state->apiBase().toStdString();
            if (c.stored)
                EXPECT_EQ(state->apiBase(), QString::fromUtf8(c.stored)) << c.typed;
        } catch (const ZorviError &error) {
            EXPECT_FALSE(c.stored) << c.typed;
            EXPECT_EQ(error.message(), "Pro přihlášení použij platnou HTTPS adresu serveru.");
            EXPECT_EQ(state->apiBase(), before);
        }
    }
    s.time->advance(700);
    EXPECT_TRUE(s.storedRecord().contains(R"("apiBase":"https://[::1]:9000")"));
}

TEST(Account, aFailedKeychainWriteLeavesNoHalfSession) {
    for (const char *failing : {"write session_token", "write session_user"}) {
        Machine m;
        AppState &state = m.ready();
        m.keychain.recorder->failingOnce.insert(QString::fromLatin1(failing));
        m.server.script(ScriptedReply::json(200, sessionAnswer));
        EXPECT_EQ(m.failureOf(state.login("eva@example.cz", "heslo")),
                  "Přihlášení se nepodařilo uložit: Klíčenka je zamčená.") << failing;
        EXPECT_FALSE(state.token());
        EXPECT_FALSE(state.user());
        EXPECT_EQ(m.keychain.stored("session_token"), std::nullopt) << failing;
        EXPECT_EQ(m.keychain.stored("session_user"), std::nullopt) << failing;
        EXPECT_EQ(m.server.requests().size(), 1) << "no synchronisation without a stored session";
    }
}

TEST(Account, aFailedKeychainDeleteLeavesNoTokenThatLogsInAtTheNextStart) {
    struct Case {
        const char *name;
        bool deleteFailsOnce; // else every delete of the token fails
        QString message;
    };
    const Case cases[] = {
        {"the second delete works", true, ""},
        {"every delete fails", false, "Odhlášení z tohoto počítače se nepodařilo dokončit: Klíčenka je zamčená."},
    };
    for (const Case &c : cases) {
        for (const bool byExpiry : {false, true}) {
            Machine m(true);
            AppState &state = m.ready();
            (c.deleteFailsOnce ? m.keychain.recorder->failingOnce : m.keychain.recorder->failing)
                .insert(QStringLiteral("remove session_token"));
            m.server.setFallback([byExpiry](const RecordedRequest &) { return ScriptedReply::json(byExpiry ? 401 : 200, "{}"); });
            const QString message = byExpiry ? m.failureOf(state.synchronize()) : m.failureOf(state.logout());
            EXPECT_EQ(message, c.message.isEmpty() ? (byExpiry ? expired : QString()) : c.message) << c.name << byExpiry;
            EXPECT_FALSE(state.token()) << c.name;
            EXPECT_EQ(m.keychain.recorder->calls, (QStringList{"remove session_token", "write session_token",
                                                                "remove session_token", "remove session_user"}))
                << c.name;
            // At the next start there is no session, whatever the store kept.
            TestServices again;
            again.secureStore = m.keychain.store;
            auto next = connectedState(again, m.server);
            EXPECT_FALSE(next->token()) << c.name << byExpiry;
            EXPECT_FALSE(next->user()) << c.name << byExpiry;
        }
    }
}

} // namespace zorvi
