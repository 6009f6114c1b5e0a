// The tutor's question over real HTTPS on loopback, and its offline texts.

#include "app/core/AppState.h"
#include "app/online/TutorClient.h"
#include "tests/support/ScriptedHttpsServer.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {

struct TutorWorld {
    TutorWorld() {
        services.secure->values.insert(AppState::tokenKey, QStringLiteral("tok-1"));
        services.secure->values.insert(AppState::userKey, QStringLiteral(R"({"name":"Eva"})"));
        state = connectedState(services, server);
    }
    // Asks and answers the tutor's text, or the failure's text marked with "!".
    QString ask(tutor::Question question = {QStringLiteral("Co je div?"), {}, {}, {}}) {
        // The coroutine holds its own share of this string, so it can still write there if the
        // wait below gives up and this function returns first.
        auto out = std::make_shared<QString>();
        Started call([](AppState &s, tutor::Question q, std::shared_ptr<QString> into) -> QCoro::Task<> {
            *into = co_await tutor::ask(s, std::move(q));
        }(*state, std::move(question), out));
        EXPECT_TRUE(call.wait());
        return call.failed() ? QStringLiteral("!") + call.errorText() : *out;
    }
    TestServices services;
    ScriptedHttpsServer server;
    std::unique_ptr<AppState> state;
};

} // namespace

TEST(TutorAsk, postsTheQuestionLessonLanguageAndCodeWithTheSession) {
    TutorWorld w;
    w.server.script(ScriptedReply::json(200, R"({"answer":"  Div je blok.\n"})"));
    // The script text is left empty on purpose, to show that its heading is sent all the same.
    CodeFiles files{QStringLiteral("<p>Ahoj</p>"), QStringLiteral("p { color: red; }"), QString()};
    const QString answer = w.ask({QStringLiteral("Proč?"), QStringLiteral("Odstavce"), QStringLiteral("HTML"),
                                  tutor::codeBlock(files)});
    EXPECT_EQ(answer, "  Div je blok.\n") << "the answer stays as received";
    // ASSERT guards the index below, and the count also shows that one question makes one request.
    ASSERT_EQ(w.server.requests().size(), 1);
    const RecordedRequest &r = w.server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/assistant/chat");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.json(), Json::parse(R"({"message":"Proč?","lesson":"Odstavce","language":"HTML",
        "code":"HTML:\n<p>Ahoj</p>\nCSS:\np { color: red; }\nJS:\n"})"));
}

TEST(TutorAsk, failuresCarryTheirOwnTexts) {
    TutorWorld w;
    struct Case {
        const char *name;
        ScriptedReply reply;
        QString result;
    };
    // An answer of blanks counts as none, although a real answer is passed on with its blanks. A
    // list with status 200 gives the same text as a missing answer. For a failed status the error
    // member is tried first, then message, and last a text with the status: a null error therefore
    // leads to "Model spí.", and an empty object to the 503 text.
    const Case cases[] = {
        {"blank answer", ScriptedReply::json(200, R"({"answer":"   "})"), "!AI nevrátila odpověď."},
        {"no answer member", ScriptedReply::json(200, R"({"text":"x"})"), "!AI nevrátila odpověď."},
        {"a list", ScriptedReply::json(200, R"(["x"])"), "!AI nevrátila odpověď."},
        {"html page", ScriptedReply::json(500, "<!doctype html><h1>Chyba</h1>"),
         "!Server vrátil neplatnou odpověď (HTTP 500)."},
        {"error member", ScriptedReply::json(429, R"({"error":"Na AI se ptáš moc často, zkus to za chvíli."})"),
         "!Na AI se ptáš moc často, zkus to za chvíli."},
        {"message member", ScriptedReply::json(502, R"({"error":null,"message":"Model spí."})"), "!Model spí."},
        {"neither", ScriptedReply::json(503, R"({})"), "!AI server neodpovídá (503)."},
        {"closed", ScriptedReply::closed(), "!Spojení se serverem se přerušilo."},
    };
    for (const Case &c : cases) {
        // Each round replaces the fallback, so the reply of an earlier case cannot reach a later
        // one.
        w.server.setFallback([reply = c.reply](const RecordedRequest &) { return reply; });
        EXPECT_EQ(w.ask(), c.result) << c.name;
    }
    // None of these cases is a 401, so the session has to outlast them all, the closed connection
    // included.
    EXPECT_EQ(w.state->token(), std::optional<QString>("tok-1"));
}

TEST(TutorAsk, a401EndsTheSessionWhateverTheBodyHolds) {
    TutorWorld w;
    // The body holds an answer that would be valid with status 200, which shows that the status
    // decides before the body is used.
    w.server.script(ScriptedReply::json(401, R"({"answer":"Tohle se neukáže."})"));
    EXPECT_EQ(w.ask(), "!Přihlášení vypršelo. Otevři Účet a znovu se přihlas. AI potom bude pokračovat.");
    // The token has to go from the running state and from the secure store. If it stayed in the
    // store, the ended session could come back from there.
    EXPECT_FALSE(w.state->token());
    EXPECT_FALSE(w.services.secure->values.contains(AppState::tokenKey));
}

TEST(TutorAsk, waitsNinetySecondsOnTheInjectedClock) {
    TutorWorld w;
    // The answer is valid but held back, so the call can end by the clock alone.
    w.server.script(ScriptedReply::held(200, R"({"answer":"pozdě"})"));
    auto out = std::make_shared<QString>();
    // State and result go in as parameters, which the coroutine's frame keeps. Captures would be
    // lost with the temporary lambda.
    Started call([](AppState &s, std::shared_ptr<QString> into) -> QCoro::Task<> {
        *into = co_await tutor::ask(s, {QStringLiteral("Co je div?"), {}, {}, {}});
    }(*w.state, out));
    ASSERT_TRUE(w.server.waitForRequests(1));
    // One millisecond before the limit the call must still be open. The short spin gives an early
    // timeout time to appear, and the last millisecond then ends the call.
    w.services.time->advance(tutor::timeoutMs - 1);
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(call.done());
    w.services.time->advance(1);
    ASSERT_TRUE(call.wait());
    // The expected text spells out 90 seconds, so a change of tutor::timeoutMs has to be checked
    // against it as well.
    EXPECT_EQ(call.errorText(), "AI neodpověděla do 90 sekund.");
    w.server.release();
}

TEST(TutorTexts, theCodeBlockKeepsItsHeadingsAndTheTipFollowsTheLesson) {
    // Each heading stands on its own line and the next one follows after a line break, so an empty
    // file leaves an empty line. Nothing is added after the last file, which is why the block ends
    // right behind "JS:".
    EXPECT_EQ(tutor::codeBlock(CodeFiles{}), "HTML:\n\nCSS:\n\nJS:\n");
    // Without a lesson there is a general tip, so the caller may pass null.
    EXPECT_EQ(tutor::localHint(nullptr), "Tip: Začni malým úkolem. HTML určuje strukturu, CSS vzhled a JavaScript "
                                         "chování. Otevři některou lekci a zkus kód změnit.");
    // Title, brief and hint each fill one paragraph, and the closing advice is the same for a
    // lesson of any topic. The tags in the texts stay as they are.
    Lesson lesson;
    lesson.title = QStringLiteral("Nadpisy");
    lesson.brief = QStringLiteral("Nadpis <h1> je největší.");
    lesson.hint = QStringLiteral("Použij <h1>.");
    EXPECT_EQ(tutor::localHint(&lesson), "Téma: Nadpisy\n\nNadpis <h1> je největší.\n\nNápověda: Použij <h1>.\n\n"
                                         "Nejdřív zkus jednu malou změnu v editoru a pak použij Zkontrolovat.");
}

} // namespace zorvi
