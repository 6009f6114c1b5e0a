// The AI tutor's endpoint against the real server and a fake OpenAI-compatible
// model server on loopback.
#include "ApiError.h"
#include "Assistant.h"
#include "support/FakeAssistant.h"
#include "support/SmtpSink.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <unistd.h>

using namespace zorvi::server;
using namespace zorvi::server::test;

namespace {

constexpr const char* kTooOften = "Na AI se ptáš moc často, zkus to za chvíli.";

std::string repeated(const std::string& text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

Json question(const std::string& message, const std::string& lesson = "Nadpisy", const std::string& language = "html",
    const std::string& code = "")
{
    return {{"message", message}, {"lesson", lesson}, {"language", language}, {"code", code}};
}

Reply ask(TestClient& client, const std::string& token, const Json& body, const std::string& from = "")
{
    std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer " + token}};
    if (!from.empty())
        headers.emplace_back("X-Forwarded-For", from);
    return client.request(http::verb::post, "/api/assistant/chat", body.dump(), headers);
}

class AssistantTest : public testing::Test {
protected:
    void start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--assistant-url", upstream.base(), "--assistant-model", "tutor-mini"};
        args.insert(args.end(), extra.begin(), extra.end());
        server = std::make_unique<TestServer>(args);
    }

    FakeAssistant upstream;
    std::unique_ptr<TestServer> server;
};

TEST_F(AssistantTest, passesTheQuestionWithPromptLessonAndCodeAndLogsNoneOfIt)
{
    // A name of this process's own: the same test over the other store may run alongside.
    const std::filesystem::path keyFile
        = std::filesystem::temp_directory_path() / ("zorvi-assistant-key-test-" + std::to_string(::getpid()));
    std::ofstream(keyFile) << "sk-tajny-klic-123\n";
    start({"--assistant-key-file", keyFile.string()});
    const std::string token = server->signUp("ucen@skola.cz");
    const std::string answer = "  Nadpis dělá značka <h1>. Zkus:\n<h1>Ahoj</h1>";
    upstream.setAnswer(answer);
    const std::string code = "HTML:\n<h2>Můj web</h2>\nCSS:\nh2 { color: red; }\nJS:\n";

    const Reply reply = ask(server->client(), token, question("  Proč je můj nadpis malý?  ", "Nadpisy a odstavce", "html", code));
    ASSERT_EQ(reply.status, 200u) << reply.body;
    EXPECT_EQ(reply.json(), Json({{"answer", answer}}));

    const auto received = upstream.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/v1/chat/completions");
    EXPECT_EQ(received[0].authorization, "Bearer sk-tajny-klic-123");
    const Json& body = received[0].body;
    EXPECT_EQ(body["model"], "tutor-mini");
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"], kTutorSystemPrompt);
    EXPECT_EQ(body["messages"][1]["role"], "user");
    const std::string user = body["messages"][1]["content"];
    for (const char* part : {"Nadpisy a odstavce", "html", "<h2>Můj web</h2>", "h2 { color: red; }", "Proč je můj nadpis malý?"})
        EXPECT_NE(user.find(part), std::string::npos) << part << " missing in: " << user;

    // Without lesson and code the question goes alone.
    ask(server->client(), token, question("Co je CSS?", "", "", ""));
    ASSERT_EQ(upstream.received().size(), 2u);
    EXPECT_EQ(upstream.received()[1].body["messages"][1]["content"], "Moje otázka: Co je CSS?");

    for (const std::string& line : server->process().lines()) {
        for (const char* secret : {"nadpis malý", "Můj web", "color: red", "Zkus:", "sk-tajny", "Co je CSS"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    std::filesystem::remove(keyFile);
}

TEST_F(AssistantTest, refusesQuestionsOverTheLimitsBeforeAskingTheModel)
{
    start();
    const std::string token = server->signUp("limity@skola.cz");
    struct Case {
        std::string body;
        unsigned status;
        std::string error;
    };
    const Case cases[] = {
        {question(repeated("ž", 800)).dump(), 200, ""},
        {question(repeated("ž", 801)).dump(), 400, "Otázka může mít nejvýš 800 znaků."},
        {question("Co?", repeated("Ř", 200), repeated("j", 20), repeated("č", 20'000)).dump(), 200, ""},
        {question("Co?", repeated("Ř", 201)).dump(), 400, "Název lekce může mít nejvýš 200 znaků."},
        {question("Co?", "Lekce", repeated("j", 21)).dump(), 400, "Jazyk lekce může mít nejvýš 20 znaků."},
        {question("Co?", "Lekce", "css", repeated("č", 20'001)).dump(), 400, "Přiložený kód může mít nejvýš 20 000 znaků."},
        {question("   \n ").dump(), 400, "Napiš otázku."},
        {R"({"lesson": "Nadpisy"})", 400, "Napiš otázku."},
        {R"({"message": 5})", 400, errors::kBadRequest},
        {R"({"message": "Co?", "code": null})", 400, errors::kBadRequest},
        {"nic", 400, errors::kBadRequest},
    };
    std::size_t asked = 0;
    for (const Case& c : cases) {
        const Reply reply = server->client().request(http::verb::post, "/api/assistant/chat", c.body,
            {{"Authorization", "Bearer " + token}});
        EXPECT_EQ(reply.status, c.status) << c.body.substr(0, 80);
        EXPECT_EQ(reply.error(), c.error) << c.body.substr(0, 80);
        asked += c.status == 200;
    }
    EXPECT_EQ(upstream.received().size(), asked);

    const Reply anonymous = server->client().post("/api/assistant/chat", question("Co?"));
    EXPECT_EQ(anonymous.status, 401u);
    EXPECT_EQ(anonymous.error(), errors::kSessionMissing);
    EXPECT_EQ(ask(server->client(), "neplatny-token", question("Co?")).status, 401u);
}

TEST_F(AssistantTest, upstreamFailuresAre502WithACzechMessage)
{
    start({"--assistant-timeout", "300"});
    const std::string token = server->signUp("chyby@skola.cz");
    struct Case {
        FakeAssistant::Mode mode;
        std::string error;
    };
    const Case cases[] = {
        {FakeAssistant::Mode::Fail, "AI pomocník teď neodpovídá. Zkus to za chvíli."},
        {FakeAssistant::Mode::Empty, "AI pomocník nevrátil žádnou odpověď. Zkus otázku položit jinak."},
        {FakeAssistant::Mode::Hold, "AI pomocník neodpověděl včas. Zkus kratší otázku."},
    };
    for (const Case& c : cases) {
        upstream.setMode(c.mode);
        const Reply reply = ask(server->client(), token, question("Proč to nejde?"));
        EXPECT_EQ(reply.status, 502u) << static_cast<int>(c.mode);
        EXPECT_EQ(reply.error(), c.error);
    }
    // After a failure the account may ask again: nothing stays in flight.
    upstream.release();
    upstream.setMode(FakeAssistant::Mode::Answer);
    EXPECT_EQ(ask(server->client(), token, question("A teď?")).status, 200u);
}

TEST(AssistantUnreachable, aModelServerThatIsDownIs502)
{
    const unsigned short closed = freePort();
    TestServer server({"--assistant-url", "http://127.0.0.1:" + std::to_string(closed) + "/v1", "--assistant-model", "m"});
    const Reply reply = ask(server.client(), server.signUp("dole@skola.cz"), question("Haló?"));
    EXPECT_EQ(reply.status, 502u);
    EXPECT_EQ(reply.error(), "AI pomocník teď neodpovídá. Zkus to za chvíli.");
}

TEST(AssistantOff, withoutAModelTheTutorIs503)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
             std::vector<std::string>{"--assistant-url", "https://ai.example.cz/v1"}}) {
        TestServer server(args);
        const Reply reply = ask(server.client(), server.signUp("bez@skola.cz"), question("Co je HTML?"));
        EXPECT_EQ(reply.status, 503u);
        EXPECT_EQ(reply.error(), "AI pomocník není na tomto serveru zapnutý.");
    }
}

TEST(AssistantOptions, refusesUnsafeOrIncompleteSettings)
{
    const std::string base = "--mail-log";
    struct Case {
        std::vector<std::string> args;
        const char* complaint;
    };
    const Case cases[] = {
        {{"--assistant-url", "http://ai.example.cz/v1", "--assistant-model", "m"}, "plain http only to a loopback"},
        {{"--assistant-url", "https://jmeno:heslo@ai.example.cz/v1", "--assistant-model", "m"}, "without a user or password"},
        {{"--assistant-url", "ftp://ai.example.cz/v1"}, "--assistant-url needs"},
        {{"--assistant-model", "m"}, "--assistant-model needs --assistant-url"},
        {{"--assistant-key", "sk-1"}, "unknown option --assistant-key"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(base);
        const Finished finished = runServerToEnd(args);
        EXPECT_EQ(finished.status, 2) << c.complaint;
        EXPECT_NE(finished.output.find(c.complaint), std::string::npos) << finished.output;
    }
}

TEST_F(AssistantTest, oneQuestionInFlightPerAccount)
{
    start();
    const std::string first = server->signUp("prvni@skola.cz");
    const std::string second = server->signUp("druhy@skola.cz");
    upstream.setMode(FakeAssistant::Mode::Hold);
    const unsigned short port = server->process().port();
    auto waiting = std::async(std::launch::async, [&] {
        TestClient client(port);
        return ask(client, first, question("První otázka")).status;
    });
    ASSERT_TRUE(upstream.waitForRequests(1));

    const Reply again = ask(server->client(), first, question("Druhá otázka"));
    EXPECT_EQ(again.status, 429u);
    EXPECT_EQ(again.error(), "Počkej, až AI odpoví na předchozí otázku.");
    // Another account is not held up.
    auto other = std::async(std::launch::async, [&] {
        TestClient client(port);
        return ask(client, second, question("Otázka druhého")).status;
    });
    ASSERT_TRUE(upstream.waitForRequests(2));
    upstream.release();
    EXPECT_EQ(waiting.get(), 200u);
    EXPECT_EQ(other.get(), 200u);
    EXPECT_EQ(ask(server->client(), first, question("Třetí otázka")).status, 200u);
    EXPECT_EQ(upstream.received().size(), 3u);
}

TEST_F(AssistantTest, hourlyLimitsPerAccountAndPerClientAddress)
{
    start({"--trusted-proxy", "127.0.0.1"});
    const std::string a = server->signUp("a@skola.cz");
    const std::string b = server->signUp("b@skola.cz");
    const std::string c = server->signUp("c@skola.cz");
    const std::string d = server->signUp("d@skola.cz");
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(ask(server->client(), a, question("Otázka"), "10.0.0.1").status, 200u) << i;
    const Reply over = ask(server->client(), a, question("Ještě jedna"), "10.0.0.9");
    EXPECT_EQ(over.status, 429u);
    EXPECT_EQ(over.error(), kTooOften);

    for (const std::string& token : {b, c}) {
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(ask(server->client(), token, question("Otázka"), "10.0.0.2").status, 200u) << i;
    }
    const Reply sameAddress = ask(server->client(), d, question("Otázka"), "10.0.0.2");
    EXPECT_EQ(sameAddress.status, 429u);
    EXPECT_EQ(sameAddress.error(), kTooOften);
    EXPECT_EQ(ask(server->client(), d, question("Otázka"), "10.0.0.3").status, 200u);
    EXPECT_EQ(upstream.received().size(), 91u);
}

TEST_F(AssistantTest, theServiceWideCapCountsEveryAccount)
{
    start({"--assistant-per-hour", "2"});
    const std::string a = server->signUp("a@skola.cz");
    const std::string b = server->signUp("b@skola.cz");
    EXPECT_EQ(ask(server->client(), a, question("Jedna")).status, 200u);
    EXPECT_EQ(ask(server->client(), b, question("Dvě")).status, 200u);
    const Reply third = ask(server->client(), b, question("Tři"));
    EXPECT_EQ(third.status, 429u);
    EXPECT_EQ(third.error(), kTooOften);
}

}  // namespace
