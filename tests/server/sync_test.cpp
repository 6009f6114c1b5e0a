// PUT /api/sync against the real server and its database.
#include "ApiError.h"
#include "Clock.h"
#include "Store.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

using namespace zorvi::server;
using namespace zorvi::server::test;

namespace {

// Each test starts its own server and signs up one account, whose token the helpers use by
// default. Results are checked from two sides: the HTTP reply and the rows in the database.
// Several tests rely on this being the only account, for example when a query has no WHERE clause.
class SyncTest : public testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<TestServer>();
        token = server->signUp("synchro@skola.cz");
    }

    // Wraps the data in the {"data": ...} envelope and sends it with the fixture's token unless
    // another is given. An empty `as` means the default, so a request with an empty or missing
    // token has to be built with request() instead.
    Reply sync(const Json& data, const std::string& as = {})
    {
        return server->client().put("/api/sync", {{"data", data}}, as.empty() ? token : as);
    }
    // Opens the database separately from the server, so a test sees what was really stored and not
    // what the service holds in memory.
    Rows query(const std::string& sql, const Params& params = {})
    {
        auto store = Store::open(server->database());
        return store->read([&](Transaction& tx) { return tx.query(sql, params); });
    }
    // Needs at least one stored state, since at(0) has no row to return before the first
    // successful sync.
    std::string storedState() { return query("SELECT data FROM sync_states").at(0).text(0); }

    std::unique_ptr<TestServer> server;
    std::string token;
};

TEST_F(SyncTest, everyCallNeedsALiveSession)
{
    // A second account is used for the expired case, so that the fixture's own token stays alive
    // for the others.
    const std::string expired = server->signUp("stara@skola.cz");
    auto store = Store::open(server->database());
    store->write([&](Transaction& tx) {
        // Ageing the session in the database takes the place of waiting 91 days. The e-mail
        // condition keeps the other account's session as it was.
        tx.execute("UPDATE sessions SET last_used_at = ? WHERE account_id = (SELECT id FROM accounts WHERE email_key = 'stara@skola.cz')",
            {nowMs() - 91 * kDayMs});
    });
    // The body is valid, so a refusal can only come from the session check.
    const Json body = {{"data", Json::object()}};
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // The wrong token drops the first character and adds one at the end. It keeps the length of a
    // real token, so it has to be looked up and not just measured.
    const Case cases[] = {
        {"none", {}},
        {"empty bearer", {{"Authorization", "Bearer "}}},
        {"other scheme", {{"Authorization", "Basic " + token}}},
        {"wrong token", {{"Authorization", "Bearer " + token.substr(1) + "A"}}},
        {"expired", {{"Authorization", "Bearer " + expired}}},
    };
    for (const Case& c : cases) {
        const Reply reply = server->client().request(http::verb::put, "/api/sync", body.dump(), c.headers);
        EXPECT_EQ(reply.status, 401u) << c.name;
        EXPECT_EQ(reply.error(), errors::kSessionMissing) << c.name;
    }
    // A refusal must also come before any write: neither account has a state afterwards.
    EXPECT_TRUE(query("SELECT 1 FROM sync_states").empty());
}

TEST_F(SyncTest, twoDevicesMergeWithTheNewerCopyWinning)
{
    const Reply first = sync(Json::parse(R"({
        "completed": {"uvod-1": 100, "uvod-2": 200},
        "drafts": {"uvod-1": {"html": "<p>A</p>", "css": "", "js": "", "updatedAt": 10}},
        "projects": [{"id": "p-1", "name": "Web", "updatedAt": 50, "files": {"html": "a", "css": "", "js": ""}}]})"));
    ASSERT_EQ(first.status, 200u) << first.body;

    // Logging in again gives the same account a second session, which stands for the second
    // device.
    const std::string deviceB = server->client().post("/api/auth/login", {{"email", "synchro@skola.cz"}, {"password", "heslo-na-zkousku"}}).json()["token"];
    // Covers each merge rule. For completions the earlier time wins, so uvod-2 goes from 200 to
    // 150. Draft uvod-1 ties at 10 and the stored copy stays. Project p-1 is newer, 60 against 50,
    // and replaces the stored one.
    const Reply second = sync(Json::parse(R"({
        "completed": {"uvod-2": 150, "practice-7": 300},
        "drafts": {"uvod-1": {"html": "<p>B</p>", "updatedAt": 10}, "scratch": {"html": "s", "updatedAt": 20}},
        "projects": [{"id": "p-1", "name": "Web 2", "updatedAt": 60, "files": {"html": "b"}}, {"id": "p-2", "name": "Druhy", "updatedAt": 5}]})"),
        deviceB);
    ASSERT_EQ(second.status, 200u);
    // Parts that the second device left out come back as empty strings: css and js of the scratch
    // draft, and all three files of p-2.
    const Json expected = Json::parse(R"({"data": {
        "completed": {"uvod-1": 100, "uvod-2": 150, "practice-7": 300},
        "drafts": {"uvod-1": {"html": "<p>A</p>", "css": "", "js": "", "updatedAt": 10},
                   "scratch": {"html": "s", "css": "", "js": "", "updatedAt": 20}},
        "projects": [{"id": "p-1", "name": "Web 2", "updatedAt": 60, "files": {"html": "b", "css": "", "js": ""}},
                     {"id": "p-2", "name": "Druhy", "updatedAt": 5, "files": {"html": "", "css": "", "js": ""}}]}})");
    // The comparison is on the text, so the order of keys and the number format must match too,
    // not just the values.
    EXPECT_EQ(second.body, expected.dump());

    // The first device gets everything back, sending nothing.
    EXPECT_EQ(sync({{"completed", nullptr}, {"drafts", nullptr}, {"projects", nullptr}}).body, expected.dump());
}

TEST_F(SyncTest, recordsWhenEachCompletionFirstArrived)
{
    // The two clock readings bracket the first sync. Item a must have arrived between them and
    // item b after the second.
    const std::int64_t before = nowMs();
    ASSERT_EQ(sync({{"completed", {{"a", 5}}}}).status, 200u);
    const std::int64_t between = nowMs();
    // Sends an earlier completion time for a, 1 instead of 5, which wins the merge but must leave
    // its arrival time alone. Only b is new here.
    ASSERT_EQ(sync({{"completed", {{"a", 1}, {"b", 7}}}}).status, 200u);
    // Ordering by key makes row 0 item a and row 1 item b; column 1 is the arrival time. The
    // bounds include equality because both syncs may fall into the same millisecond.
    const Rows rows = query("SELECT item_key, received_at FROM completions ORDER BY item_key");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GE(rows[0].integer(1), before);
    EXPECT_LE(rows[0].integer(1), between);  // the earlier completion time did not renew it
    EXPECT_GE(rows[1].integer(1), between);
}

TEST_F(SyncTest, aSyncThatChangesNothingWritesNothing)
{
    const Json data = Json::parse(R"({"completed": {"a": 5}, "drafts": {"d": {"html": "x", "updatedAt": 3}}})");
    const Reply first = sync(data);
    const std::int64_t written = query("SELECT updated_at FROM sync_states").at(0).integer(0);
    // Without a pause a needless rewrite could get the same millisecond and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Both items lose the merge: completion 9 is later than the stored 5, and draft time 2 is
    // older than the stored 3. The body differs from the first, so this is not a plain repetition.
    const Reply again = sync(Json::parse(R"({"completed": {"a": 9}, "drafts": {"d": {"html": "older", "updatedAt": 2}}})"));
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(query("SELECT updated_at FROM sync_states").at(0).integer(0), written);
}

// A sync renews a session last used long ago, also when it is answered
// without a merge: the first stores, the second merges nothing, the third is
// a request already known to change nothing.
TEST_F(SyncTest, keepsASessionInUseAlive)
{
    const Json data = Json::parse(R"({"completed": {"a": 5}})");
    auto store = Store::open(server->database());
    for (int round = 0; round < 3; ++round) {
        // Two hours without use is long enough that the service must renew the time, yet short
        // enough that the session still lives. It is set again in each round, so every round has
        // to renew it by itself.
        store->write([&](Transaction& tx) { tx.execute("UPDATE sessions SET last_used_at = ?", {nowMs() - 2 * kHourMs}); });
        const std::int64_t before = nowMs();
        ASSERT_EQ(sync(data).status, 200u) << round;
        EXPECT_GE(query("SELECT last_used_at FROM sessions").at(0).integer(0), before) << round;
    }
}

// The service keeps parsed states and repeated requests in memory; whatever
// another instance writes in between must still be answered.
TEST_F(SyncTest, aRepeatedSyncSeesWhatAnotherInstanceWroteMeanwhile)
{
    // A second server process on the same database. Port 0 lets the system pick a free port, which
    // the client then asks for.
    ServerProcess other({"--listen", "127.0.0.1:0", "--tls-cert", testTlsFile("server.pem"), "--tls-key",
        testTlsFile("server.key"), "--database", server->database(), "--mail-log"});
    TestClient otherClient(other.port());
    const Json data = Json::parse(R"({"completed": {"a": 5}, "drafts": {"d": {"html": "x", "updatedAt": 3}}})");
    ASSERT_EQ(sync(data).status, 200u);
    // Repeating the same body brings the first instance to the point where it may answer from
    // memory, which the later checks depend on.
    const std::string unchanged = sync(data).body;
    ASSERT_EQ(sync(data).body, unchanged);

    // A body without times takes them from the clock: it is never answered from memory.
    const Json timeless = Json::parse(R"({"drafts": {"bez-casu": {"html": "t"}}})");
    ASSERT_EQ(sync(timeless).status, 200u);

    // The first instance's token works here because sessions live in the shared database. Draft
    // time 4 beats the stored 3, so the text becomes "y".
    const Reply written = otherClient.put("/api/sync",
        {{"data", Json::parse(R"({"completed": {"b": 7}, "drafts": {"d": {"html": "y", "updatedAt": 4}}})")}}, token);
    ASSERT_EQ(written.status, 200u);
    // The same body as before, which used to change nothing, must now return the other instance's
    // state and not the remembered reply.
    EXPECT_EQ(sync(data).body, written.body);
    const Json merged = Json::parse(written.body)["data"];
    const Json both = Json::parse(R"({"a": 5, "b": 7})");
    EXPECT_EQ(merged["completed"], both);
    EXPECT_EQ(merged["drafts"]["d"]["html"], "y");
    EXPECT_TRUE(merged["drafts"].contains("bez-casu"));

    // And a change sent to the first instance merges into the other's write, not into its memory.
    const Reply next = sync(Json::parse(R"({"completed": {"c": 9}})"));
    const Json all = Json::parse(R"({"a": 5, "b": 7, "c": 9})");
    EXPECT_EQ(Json::parse(next.body)["data"]["completed"], all);
    // The reply must equal the stored row put back into its envelope, so that memory and database
    // agree after the merge.
    const Json stored = {{"data", Json::parse(storedState())}};
    EXPECT_EQ(next.body, stored.dump());
}

TEST_F(SyncTest, hostileBodiesAreRefusedAndWriteNothing)
{
    // A stored state is needed first, so that "writes nothing" can be checked by comparing it
    // before and after.
    ASSERT_EQ(sync({{"completed", {{"a", 1}}}}).status, 200u);
    const std::string stored = storedState();
    // The brackets are balanced, so this is well-formed JSON whose depth of 100000 would exhaust
    // the stack of a parser that recurses without a limit.
    std::string deep = R"({"data": {"completed": )" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    const std::string quote = "'; DROP TABLE accounts; --\" OR 1=1 \\\\";
    const std::string cases[] = {
        "to neni JSON",
        "[]",
        R"({})",
        R"({"data": []})",
        R"({"data": "x"})",
        deep,
        "{\"data\": {\"drafts\": {\"d\": {\"html\": \"\xc3\x28\"}}}}",
        R"({"data": {"drafts": {"d": {"html": "\udc01"}}}})",
        R"({"data": {"completed": {"a": "1"}}})",
        R"({"data": {"completed": {"a": true}}})",
        R"({"data": {"drafts": {"d": {"updatedAt": "now"}}}})",
        R"({"data": {"drafts": {"d": {"css": ["a"]}}}})",
        R"({"data": {"projects": [{"id": null}]}})",
        R"({"data": {"projects": [{"id": "p", "updatedAt": {}}]}})",
        R"({"data": {"projects": [{"id": "p", "files": {"html": 1}}]}})",
        // A valid item before a bad one: the whole request is refused.
        R"({"data": {"completed": {"b": 2, "c": "x"}}})",
    };
    for (const std::string& body : cases) {
        // Sent as raw text, since a Json value could not carry the malformed bodies. Failure
        // messages are cut to 60 characters because of the deep one.
        const Reply reply = server->client().request(http::verb::put, "/api/sync", body, {{"Authorization", "Bearer " + token}});
        EXPECT_EQ(reply.status, 400u) << body.substr(0, 60);
        EXPECT_EQ(reply.error(), errors::kBadRequest) << body.substr(0, 60);
    }
    EXPECT_EQ(storedState(), stored);

    // SQL metacharacters in every text are data like any other.
    const Json tricky = {{"completed", {{quote, 1}}}, {"drafts", {{quote, {{"html", quote}, {"css", quote}, {"js", quote}, {"updatedAt", 1}}}}},
        {"projects", Json::array({{{"id", quote}, {"name", quote}, {"updatedAt", 1}, {"files", {{"html", quote}}}}})}};
    const Reply reply = sync(tricky);
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.json()["data"]["projects"][0]["name"], quote);
    // The accounts table still exists and holds its one account after the text with DROP TABLE was
    // stored.
    EXPECT_EQ(query("SELECT COUNT(*) FROM accounts").at(0).integer(0), 1);
    EXPECT_EQ(server->client().get("/healthz").status, 200u);
}

TEST_F(SyncTest, aStateOverTheStoredLimitIsRefusedWhole)
{
    ASSERT_EQ(sync({{"completed", {{"a", 1}}}}).status, 200u);
    const std::string stored = storedState();
    // One draft of 25 MiB, 26214400 characters, goes over the limit. The small completion b
    // travels with it to show that no part of a refused request is kept.
    const Json big = {{"drafts", {{"velky", {{"html", std::string(25u << 20, 'x')}, {"updatedAt", 1}}}}}, {"completed", {{"b", 2}}}};
    const Reply reply = sync(big);
    EXPECT_EQ(reply.status, 413u);
    EXPECT_EQ(reply.error(), errors::kStoredTooLarge);
    EXPECT_EQ(storedState(), stored);
    // Completions have a table of their own, so the unchanged state alone would not prove that b
    // was dropped.
    EXPECT_TRUE(query("SELECT 1 FROM completions WHERE item_key = 'b'").empty());
}

// PostgreSQL's default compression of large values takes most of a large
// sync's time; the service's connections ask for the faster lz4.
TEST_F(SyncTest, aLargeStateIsStoredWithTheFasterCompression)
{
    if (!usingPostgres())
        GTEST_SKIP() << "PostgreSQL only";
    // PostgreSQL compresses only values too large for a row, and only if they shrink. A mebibyte
    // of one letter meets both conditions.
    const Json large = {{"drafts", {{"velky", {{"html", std::string(1u << 20, 'x')}, {"updatedAt", 1}}}}}};
    ASSERT_EQ(sync(large).status, 200u);
    // Merging a small change writes the large state again, so the check below sees a rewritten
    // value.
    ASSERT_EQ(sync({{"completed", {{"a", 1}}}}).status, 200u);
    EXPECT_EQ(query("SELECT pg_column_compression(data) FROM sync_states").at(0).text(0), "lz4");
    // An empty sync reads the state back and shows that the large draft survived both writes
    // whole.
    EXPECT_EQ(sync(Json::object()).json()["data"]["drafts"]["velky"]["html"].get_ref<const std::string&>().size(), 1u << 20);
}

TEST_F(SyncTest, twentyParallelSyncsOfOneAccountLoseNothing)
{
    std::vector<std::thread> devices;
    std::atomic<int> answered{0};
    for (int d = 0; d < 20; ++d) {
        // The number is captured by value because the loop goes on while the thread runs. Each
        // thread has its own client, and its items share no key with the others, so every one must
        // survive.
        devices.emplace_back([&, d] {
            TestClient client(server->process().port());
            const std::string n = std::to_string(d);
            const Json data = {{"completed", {{"lekce-" + n, 1000 + d}}},
                {"drafts", {{"draft-" + n, {{"html", n}, {"updatedAt", d}}}}},
                {"projects", Json::array({{{"id", "p-" + n}, {"name", n}, {"updatedAt", d}}})}};
            if (client.put("/api/sync", {{"data", data}}, token).status == 200)
                ++answered;
        });
    }
    // The threads use local variables by reference, so all must end before these are read or go
    // out of scope.
    for (auto& device : devices)
        device.join();
    EXPECT_EQ(answered.load(), 20);
    const Json state = sync(Json::object()).json()["data"];
    EXPECT_EQ(state["completed"].size(), 20u);
    EXPECT_EQ(state["drafts"].size(), 20u);
    EXPECT_EQ(state["projects"].size(), 20u);
    // The default of 0 can never equal 1000 + d, so a missing key fails as surely as a wrong time.
    for (int d = 0; d < 20; ++d)
        EXPECT_EQ(state["completed"].value("lekce-" + std::to_string(d), 0), 1000 + d);
}

}  // namespace
