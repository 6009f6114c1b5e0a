// The arena endpoints against the real server and its database: the league
// and its week-end move on the test clock, friends, and the week's challenges.
#include "ApiError.h"
#include "Clock.h"
#include "KnownItems.h"
#include "Store.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <thread>

using namespace zorvi::server;
using namespace zorvi::server::test;

namespace {

// Wednesday 10:00 UTC two weeks from now: every test's week 0, far enough
// from both ends of its week.
std::int64_t weekZero()
{
    // This is the first instant of the week, the value that the tables hold in their `week`
    // columns. The Wednesday morning comes from middleOfWeek.
    return weekStart(nowMs()) + 2 * kWeekMs;
}
std::int64_t middleOfWeek(int week)
{
    // Two days and ten hours after the Monday midnight that opens the week. Week 1, for example,
    // gives weekZero() + 7 days + 58 hours.
    return weekZero() + week * kWeekMs + 2 * kDayMs + 10 * kHourMs;
}

// Reads the list of known items that lies beside the server binary, one key per line. The order in
// the file is what earnItems counts by; if the file cannot be opened, the list is empty.
std::vector<std::string> knownKeys()
{
    std::ifstream in(std::filesystem::path(ZORVI_SERVER_BINARY).parent_path() / KnownItems::kFileName);
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);)
        keys.push_back(line);
    return keys;
}

class ArenaTest : public testing::Test {
protected:
    // FriendsTest overrides this to start the server with an option of its own, so the server is
    // still started once in SetUp.
    void SetUp() override { startAt(middleOfWeek(0)); }

    // The server (again, on the same database) with its clock at `instant`.
    void startAt(std::int64_t instant, std::vector<std::string> args = {})
    {
        // The offset is the distance from now to the wanted instant. The object lives until this
        // function returns, so it covers the start of the server; a test that starts another
        // server itself needs an offset of its own.
        const TestClockOffset clock(instant - nowMs());
        // `args` are used for the first start alone. Later calls restart the same TestServer, so
        // accounts and arena data carry over to the new time.
        if (!server)
            server = std::make_unique<TestServer>(std::move(args));
        else
            server->restart();
    }

    // `via` lets a thread bring its own client; without it the request goes through the client
    // that belongs to the server object.
    Reply get(const std::string& token, const std::string& path, TestClient* via = nullptr)
    {
        return (via ? *via : server->client()).request(http::verb::get, "/api/arena" + path, {}, {{"Authorization", "Bearer " + token}});
    }
    Reply post(const std::string& token, const std::string& path, const Json& body = Json::object(), TestClient* via = nullptr,
        const std::string& forwardedFor = {})
    {
        std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer " + token}};
        if (!forwardedFor.empty())
            headers.emplace_back("X-Forwarded-For", forwardedFor);
        return (via ? *via : server->client()).request(http::verb::post, "/api/arena" + path, body.dump(), headers);
    }
    // More than a read: the first visit gives an account its row in arena_players, which `players`
    // relies on.
    Json me(const std::string& token) { return get(token, "/me").json(); }

    // Sends `count` known completed items (from `first` on in the known list).
    void earnItems(const std::string& token, std::size_t first, std::size_t count)
    {
        // Read once per test program, since the list does not change while the tests run.
        static const std::vector<std::string> keys = knownKeys();
        Json completed = Json::object();
        // at() throws when the range runs past the known list, so a test cannot quietly earn less
        // than it asked for. Each known item is worth 15 XP in the tests below, up to 40 items a
        // day.
        for (std::size_t i = first; i < first + count; ++i)
            completed[keys.at(i)] = 1000;
        const Reply reply = server->client().put("/api/sync", {{"data", {{"completed", completed}}}}, token);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(reply.status, 200u) << reply.body;
    }

    // The server's database, opened once per test.
    Store& db()
    {
        // Opened at first use beside the server's own access to the same database, and kept open
        // over restarts of the server.
        if (!store)
            store = Store::open(server->database());
        return *store;
    }
    Rows query(const std::string& sql, const Params& params = {})
    {
        return db().read([&](Transaction& tx) { return tx.query(sql, params); });
    }
    void execute(const std::string& sql, const Params& params = {})
    {
        db().write([&](Transaction& tx) { tx.execute(sql, params); });
    }
    // Accounts that have been to the arena once, in `tier`.
    std::vector<TestAccount> players(const std::string& prefix, int count, std::int64_t tier = 0)
    {
        std::vector<TestAccount> accounts = server->createAccounts(prefix, count);
        // The visit has to come before the UPDATE, which would otherwise find no rows to change.
        for (const TestAccount& a : accounts)
            EXPECT_EQ(get(a.token, "/me").status, 200u);
        // Players are picked by the start of their name, so no prefix used in a test may begin
        // another one of that test, or the later call would change the earlier players' tier too.
        execute("UPDATE arena_players SET tier = ? WHERE account_id IN (SELECT id FROM accounts WHERE name LIKE ?)",
            {tier, prefix + "%"});
        return accounts;
    }
    std::int64_t tierOf(const TestAccount& a)
    {
        // at(0) throws if the account has never been to the arena, rather than passing for tier 0.
        return query("SELECT tier FROM arena_players WHERE account_id = ?", {a.id}).at(0).integer(0);
    }
    std::int64_t prestigeOf(const TestAccount& a)
    {
        return query("SELECT prestige FROM arena_players WHERE account_id = ?", {a.id}).at(0).integer(0);
    }
    // Sizes of this week's groups (the counter and the members really in them).
    std::multiset<std::int64_t> groupSizes(std::int64_t week)
    {
        // A multiset, because the order of the groups does not matter but two groups of equal size
        // must both count. Groups of all tiers of that week are in it.
        std::multiset<std::int64_t> sizes;
        for (const Row& row : query("SELECT g.members, (SELECT COUNT(*) FROM arena_weekly w WHERE w.group_id = g.id AND w.active = 1) "
                                    "FROM arena_groups g WHERE g.week = ?",
                 {week})) {
            // The stored counter must agree with the active members on each call, so joins and
            // leaves that lose an update show up here as well.
            EXPECT_EQ(row.integer(0), row.integer(1));
            sizes.insert(row.integer(0));
        }
        return sizes;
    }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<Store> store;
};

TEST_F(ArenaTest, everyEndpointNeedsASession)
{
    const char* gets[] = {"/me", "/leaderboard", "/friends", "/challenges"};
    const char* posts[] = {"/join", "/leave", "/friends/request", "/friends/respond", "/friends/remove", "/challenges/submit"};
    for (const char* path : gets) {
        const Reply reply = server->client().get(std::string("/api/arena") + path);
        EXPECT_EQ(reply.status, 401u) << path;
        EXPECT_EQ(reply.error(), errors::kSessionMissing) << path;
    }
    for (const char* path : posts) {
        const Reply reply = server->client().post(std::string("/api/arena") + path, Json::object());
        EXPECT_EQ(reply.status, 401u) << path;
    }
    // Refused requests must not leave a player row behind, as a first visit with a session does.
    EXPECT_TRUE(query("SELECT 1 FROM arena_players").empty());
}

TEST_F(ArenaTest, aNewPlayerGetsAFriendCodeAndTheFirstLeague)
{
    // Made without `players`, so that the call to me() below is the account's very first visit.
    const auto accounts = server->createAccounts("nova", 2);
    const Json first = me(accounts[0].token);
    EXPECT_EQ(first["optedIn"], false);
    EXPECT_EQ(first["league"], Json({{"name", "Jiskra"}, {"symbol", "⚡"}}));
    EXPECT_EQ(first["weeklyXp"], 0);
    EXPECT_EQ(first["prestige"], 0);
    const std::string code = first["friendCode"];
    EXPECT_EQ(code.size(), 8u);
    // The alphabet leaves out I, O, 0 and 1, which are easily mistaken for one another.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos) << code;
    EXPECT_EQ(me(accounts[0].token)["friendCode"], code);
    EXPECT_NE(me(accounts[1].token)["friendCode"], code);
    EXPECT_EQ(get(accounts[0].token, "/leaderboard").json(), Json({{"groupSize", 0}, {"players", Json::array()}}));
}

TEST_F(ArenaTest, joiningLeavingAndJoiningAgainInOneWeek)
{
    const auto a = players("hrac", 2);
    ASSERT_EQ(post(a[0].token, "/join").status, 200u);
    EXPECT_EQ(post(a[0].token, "/join").status, 200u) << "joining twice changes nothing";
    ASSERT_EQ(post(a[1].token, "/join").status, 200u);
    // Two items make 30 XP, which puts the second player ahead of the first, who has none.
    earnItems(a[1].token, 0, 2);
    EXPECT_EQ(me(a[0].token)["optedIn"], true);

    const Json board = get(a[0].token, "/leaderboard").json();
    EXPECT_EQ(board["groupSize"], 2);
    ASSERT_EQ(board["players"].size(), 2u);
    // Both rows are "waiting" because a group of two is below the twelve that a move needs.
    EXPECT_EQ(board["players"][0], Json({{"rank", 1}, {"name", "hrac2"}, {"xp", 30}, {"isMe", false}, {"zone", "waiting"}}));
    EXPECT_EQ(board["players"][1], Json({{"rank", 2}, {"name", "hrac1"}, {"xp", 0}, {"isMe", true}, {"zone", "waiting"}}));

    ASSERT_EQ(post(a[1].token, "/leave").status, 200u);
    EXPECT_EQ(me(a[1].token)["optedIn"], false);
    EXPECT_EQ(me(a[1].token)["weeklyXp"], 30) << "the XP stays recorded";
    EXPECT_EQ(get(a[1].token, "/leaderboard").json()["players"].size(), 0u);
    // Leaving takes the player off the board and out of the group's size, while the XP above
    // stays.
    EXPECT_EQ(get(a[0].token, "/leaderboard").json()["groupSize"], 1);

    ASSERT_EQ(post(a[1].token, "/join").status, 200u);
    EXPECT_EQ(get(a[0].token, "/leaderboard").json()["players"][0]["name"], "hrac2") << "back in the same group with the XP";
    // One group with two members: joining again took the old place back and did not count the
    // player twice.
    EXPECT_EQ(groupSizes(weekZero()), std::multiset<std::int64_t>({2}));
}

TEST_F(ArenaTest, theWeekEndMovesGroupsOfTwelveOrMore)
{
    // `up` and `down` are the numbers of players expected to change tier. Tier 7 is the top, with
    // nobody going up, and tier 0 the bottom, with nobody going down.
    struct Case {
        const char* prefix;
        std::int64_t tier;
        int size;
        int up;
        int down;
    };
    // Tier 3 fills one group of 30 before the 11 open another.
    const Case cases[] = {
        {"tricet", 3, 30, 10, 5},
        {"jedenact", 3, 11, 0, 0},
        {"dvanact", 5, 12, 4, 2},
        {"vrchol", 7, 12, 0, 2},
        {"prvni", 0, 12, 4, 0},
    };
    std::map<std::string, std::vector<TestAccount>> groups;
    for (const Case& c : cases) {
        auto& list = groups[c.prefix] = players(c.prefix, c.size, c.tier);
        // Distinct XP, most for the first; the 10th and 11th tie, and the
        // 10th (who reached the figure first) ranks higher.
        for (int i = 0; i < c.size; ++i) {
            // The players join one after another, so those of one prefix land in one group.
            ASSERT_EQ(post(list[i].token, "/join").status, 200u);
            // With 12 players the items run 12, 11, ... 3 for the first ten, then 3 and 2: index 9
            // gives 12 - 9 = 3 and index 10 gives 12 - 10 + 1 = 3, which is the tie. The most
            // anyone sends is 30 items, below the daily forty, so no XP is cut off.
            const int items = i < 10 ? c.size - i : c.size - i + 1;
            earnItems(list[i].token, 0, static_cast<std::size_t>(items));
        }
    }
    for (const Case& c : cases) {
        const auto& list = groups[c.prefix];
        const Json board = get(list[0].token, "/leaderboard").json();
        ASSERT_EQ(board["groupSize"], c.size) << c.prefix;
        for (int i = 0; i < c.size; ++i) {
            const Json& row = board["players"][i];
            EXPECT_EQ(row["name"], c.prefix + std::to_string(i + 1)) << c.prefix << i;
            // A third goes up and a sixth goes down, in whole numbers. For 30 players that is
            // ranks 1 to 10 and 26 to 30, for 12 it is ranks 1 to 4 and 11 to 12. Eleven players
            // get no zones at all.
            const bool top = i < c.size / 3 && c.size >= 12;
            const bool bottom = i >= c.size - c.size / 6 && c.size >= 12;
            const char* zone = top && c.tier < 7 ? "up" : bottom && c.tier > 0 ? "down" : "waiting";
            EXPECT_EQ(row["zone"], zone) << c.prefix << " rank " << i + 1;
        }
    }

    startAt(middleOfWeek(1));
    for (const Case& c : cases) {
        const auto& list = groups[c.prefix];
        int up = 0, down = 0;
        for (int i = 0; i < c.size; ++i) {
            // Asked before the tier is read from the database, so that the server has dealt with
            // the new week by then.
            const Json mine = me(list[i].token);
            const std::int64_t tier = tierOf(list[i]);
            up += tier == c.tier + 1;
            down += tier == c.tier - 1;
            // Prestige grows with a move up; staying or going down leaves it at 0.
            EXPECT_EQ(prestigeOf(list[i]), tier == c.tier + 1 ? 1 : 0) << c.prefix << i;
            EXPECT_EQ(mine["weeklyXp"], 0) << "a new week starts empty";
            // The totals below would also fit if the wrong players had moved, so the top ranks are
            // checked one by one.
            if (i < c.up)
                EXPECT_EQ(tier, c.tier + 1) << c.prefix << " rank " << i + 1;
        }
        EXPECT_EQ(up, c.up) << c.prefix;
        EXPECT_EQ(down, c.down) << c.prefix;
    }
    // The winner went from tier 3 to tier 4, so this is the name of tier 4.
    EXPECT_EQ(me(groups["tricet"][0].token)["league"], Json({{"name", "Měsíc"}, {"symbol", "🌙"}}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM arena_weeks WHERE week = ? AND moved = 1", {weekZero()}).at(0).integer(0), 1);
}

TEST_F(ArenaTest, aPlayerAbsentForThreeWeeksGetsTheirOneMoveAndANewGroup)
{
    const auto list = players("pryc", 12, 3);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(post(list[i].token, "/join").status, 200u);
        // From 12 items down to 1, so the rank follows the index without ties.
        earnItems(list[i].token, 0, static_cast<std::size_t>(12 - i));
    }
    // Jumps over two whole weeks in which no request reached the server. Only the group of week 0
    // had members to move, hence a single step up.
    startAt(middleOfWeek(3));
    const Json back = me(list[0].token);
    EXPECT_EQ(back["optedIn"], true) << "still opted in weeks later";
    EXPECT_EQ(back["league"]["name"], "Měsíc");
    EXPECT_EQ(back["prestige"], 1) << "one group, one move";
    // Rank 12 is in the bottom sixth, so this player dropped from 3 to 2 although only the first
    // one came back.
    EXPECT_EQ(tierOf(list[11]), 2) << "the others' moves ran with it";
    const Json board = get(list[0].token, "/leaderboard").json();
    EXPECT_EQ(board["groupSize"], 1) << "placed in this week's group of the new tier";
    EXPECT_EQ(query("SELECT tier FROM arena_groups WHERE week = ?", {weekZero() + 3 * kWeekMs}).at(0).integer(0), 4);
}

// A write that reaches a week whose move has already run counts for the next
// week: one server's clock is still in week 0 when the other has moved it.
TEST_F(ArenaTest, xpArrivingAfterTheMoveCountsForTheNewWeek)
{
    const auto list = players("pozde", 12, 3);
    for (const auto& a : list)
        ASSERT_EQ(post(a.token, "/join").status, 200u);
    startAt(middleOfWeek(1));
    // This visit in week 1 runs the move of week 0.
    ASSERT_EQ(get(list[0].token, "/me").status, 200u);
    // Sets the clock back to one minute before week 0 ends, as a second server with a slower clock
    // would see it.
    startAt(weekZero() + kWeekMs - kMinuteMs);
    earnItems(list[1].token, 0, 2);
    // Nobody had earned anything before, so the one row with XP is the late one, and it must carry
    // the start of week 1.
    EXPECT_EQ(query("SELECT week, xp FROM arena_weekly WHERE account_id = ? AND xp > 0", {list[1].id}).at(0).integer(0),
        weekZero() + kWeekMs);
    startAt(middleOfWeek(1));
    EXPECT_EQ(me(list[1].token)["weeklyXp"], 30);
}

TEST_F(ArenaTest, fortyParallelJoinsFillOneGroupBeforeOpeningTheNext)
{
    const auto list = players("spolu", 40, 2);
    std::vector<std::thread> threads;
    std::atomic<int> ok = 0;
    // Thread t takes the players t, t + 8, t + 16 and so on: eight threads with five joins each,
    // and no player twice.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // One client per thread, as the server's own client is shared by the whole test.
            TestClient client(server->process().port());
            for (int i = t; i < 40; i += 8)
                ok += post(list[i].token, "/join", Json::object(), &client).status == 200u;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ok, 40);
    // A group holds 30, so 40 players give one full group and one of 10. Joins that raced past the
    // limit, or opened a group too soon, would give other sizes.
    EXPECT_EQ(groupSizes(weekZero()), std::multiset<std::int64_t>({10, 30}));
}

// Two instances over one PostgreSQL: the week-end move runs once though both
// see the new week at the same moment, and parallel joins never overfill.
TEST_F(ArenaTest, twoInstancesAtTheWeekBoundary)
{
    if (!usingPostgres())
        GTEST_SKIP() << "two instances share only a PostgreSQL database";
    const auto list = players("dva", 30, 3);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(post(list[i].token, "/join").status, 200u);
        // From 30 items down to 1, so index 0 ends first and index 29 last.
        earnItems(list[i].token, 0, static_cast<std::size_t>(30 - i));
    }
    // Created while it is still week 0 but not joined, so their joins fall together with the move.
    const auto newcomers = players("novacek", 40, 1);

    startAt(middleOfWeek(1));
    // The offset made inside startAt ended with that call, so the second server needs its own to
    // start in week 1 as well.
    const TestClockOffset clock(middleOfWeek(1) - nowMs());
    TestServer second({}, server->database());
    std::vector<std::thread> threads;
    std::atomic<int> ok = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads talk to the second server and even ones to the first, so both meet the
            // new week at about the same time.
            TestClient client(t % 2 ? second.process().port() : server->process().port());
            for (int i = t; i < 30; i += 8)
                ok += get(list[i].token, "/me", &client).status == 200u;
            for (int i = t; i < 40; i += 8)
                ok += post(newcomers[i].token, "/join", Json::object(), &client).status == 200u;
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 30 visits by returning players and 40 joins by newcomers.
    EXPECT_EQ(ok, 70);
    for (int i = 0; i < 30; ++i) {
        // Of the 30, the first 10 go from tier 3 to 4, the last 5 drop to 2, and the 15 between
        // them stay. A move that ran twice would push some of them further.
        EXPECT_EQ(tierOf(list[i]), i < 10 ? 4 : i < 25 ? 3 : 2) << i;
        EXPECT_EQ(prestigeOf(list[i]), i < 10 ? 1 : 0) << i;
    }
    const std::int64_t week1 = weekZero() + kWeekMs;
    // The returning players form groups of 10, 15 and 5 in tiers 4, 3 and 2; the 40 newcomers in
    // tier 1 fill one group of 30 and one of 10.
    EXPECT_EQ(groupSizes(week1), std::multiset<std::int64_t>({5, 10, 15, 30, 10}));
}

}  // namespace

namespace {

class FriendsTest : public ArenaTest {
protected:
    void SetUp() override { startAt(middleOfWeek(0), {"--trusted-proxy", "127.0.0.1"}); }

    std::string codeOf(const TestAccount& a) { return me(a.token)["friendCode"]; }
    Reply ask(const TestAccount& from, const std::string& code, const std::string& address = "10.0.0.1")
    {
        return post(from.token, "/friends/request", {{"friendCode", code}}, nullptr, address);
    }
    // {"friends": [...names], "incoming": [...], "outgoing": [...]} with the ids kept aside.
    Json lists(const TestAccount& a)
    {
        // Reduces the answer to names, so that it can be compared with names(); the ids differ
        // from run to run and are only checked to be strings.
        const Json answer = get(a.token, "/friends").json();
        Json names = Json::object();
        for (const char* list : {"friends", "incoming", "outgoing"}) {
            names[list] = Json::array();
            for (const Json& entry : answer[list]) {
                EXPECT_TRUE(entry["id"].is_string());
                names[list].push_back(entry["name"]);
            }
        }
        return names;
    }
    std::string idIn(const TestAccount& a, const char* list, std::size_t i = 0) { return get(a.token, "/friends").json()[list][i]["id"]; }
};

// Builds the value that lists() is compared with. An empty list has to come out as an empty array,
// since lists() starts each of its three from Json::array().
Json names(std::initializer_list<const char*> friends, std::initializer_list<const char*> incoming,
    std::initializer_list<const char*> outgoing)
{
    return {{"friends", Json(friends)}, {"incoming", Json(incoming)}, {"outgoing", Json(outgoing)}};
}

TEST_F(FriendsTest, requestAcceptAndRemove)
{
    const auto p = players("kamos", 3);
    const TestAccount &a = p[0], &b = p[1], &c = p[2];
    std::string code = codeOf(b);
    // Takes the character as unsigned char because std::tolower is undefined for negative values.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    ASSERT_EQ(ask(a, "  " + code + " ").status, 200u) << "small letters and spaces match";
    EXPECT_EQ(lists(a), names({}, {}, {"kamos2"}));
    EXPECT_EQ(lists(b), names({}, {"kamos1"}, {}));

    struct Case {
        const char* name;
        Reply reply;
        unsigned status;
        const char* error;
    };
    const std::string requestId = idIn(b, "incoming");
    // The requests are sent while this array is built, from top to bottom, so all of them meet the
    // request that is still waiting. None may change it: the acceptance after the loop uses the
    // same id.
    const Case refused[] = {
        {"asked again", ask(a, codeOf(b)), 409, errors::kRequestWaiting},
        {"own code", ask(a, codeOf(a)), 400, errors::kOwnFriendCode},
        {"empty code", ask(a, "   "), 400, errors::kFriendCodeEmpty},
        {"a third account answers", post(c.token, "/friends/respond", {{"requestId", requestId}, {"accept", true}}), 404, errors::kRequestNotFound},
        {"the sender answers", post(a.token, "/friends/respond", {{"requestId", requestId}, {"accept", true}}), 404, errors::kRequestNotFound},
        {"a third account removes", post(c.token, "/friends/remove", {{"requestId", requestId}}), 404, errors::kRequestNotFound},
        {"the recipient removes a request", post(b.token, "/friends/remove", {{"requestId", requestId}}), 404, errors::kRequestNotFound},
        {"an id of nothing", post(b.token, "/friends/respond", {{"requestId", "999999"}, {"accept", true}}), 404, errors::kRequestNotFound},
        {"an id that is no number", post(b.token, "/friends/respond", {{"requestId", "abc"}, {"accept", true}}), 404, errors::kRequestNotFound},
        {"accept missing", post(b.token, "/friends/respond", {{"requestId", requestId}}), 400, errors::kBadRequest},
        {"code of another type", post(a.token, "/friends/request", {{"friendCode", 12345678}}), 400, errors::kBadRequest},
    };
    for (const Case& r : refused) {
        EXPECT_EQ(r.reply.status, r.status) << r.name;
        EXPECT_EQ(r.reply.error(), r.error) << r.name;
    }

    ASSERT_EQ(post(b.token, "/friends/respond", {{"requestId", requestId}, {"accept", true}}).status, 200u);
    EXPECT_EQ(lists(a), names({"kamos2"}, {}, {}));
    EXPECT_EQ(lists(b), names({"kamos1"}, {}, {}));
    // Asks from the other side, which shows that the friendship holds in both directions.
    EXPECT_EQ(ask(b, codeOf(a)).error(), errors::kAlreadyFriends);

    // A removes the friendship: gone on both sides.
    ASSERT_EQ(post(a.token, "/friends/remove", {{"requestId", idIn(a, "friends")}}).status, 200u);
    EXPECT_EQ(lists(b), names({}, {}, {}));

    // Declined and withdrawn requests leave nothing.
    ASSERT_EQ(ask(c, codeOf(a)).status, 200u);
    ASSERT_EQ(post(a.token, "/friends/respond", {{"requestId", idIn(a, "incoming")}, {"accept", false}}).status, 200u);
    ASSERT_EQ(ask(c, codeOf(b)).status, 200u);
    // Removing works for the sender of a waiting request, while the table above shows that the
    // recipient is refused and has to respond instead.
    ASSERT_EQ(post(c.token, "/friends/remove", {{"requestId", idIn(c, "outgoing")}}).status, 200u);
    EXPECT_EQ(lists(c), names({}, {}, {}));
    EXPECT_EQ(lists(a), names({}, {}, {}));
    EXPECT_EQ(lists(b), names({}, {}, {}));
}

TEST_F(FriendsTest, askingSomeoneWhoAlreadyAskedYouMakesFriendsAtOnce)
{
    const auto p = players("vzajem", 2);
    ASSERT_EQ(ask(p[0], codeOf(p[1])).status, 200u);
    // No one calls respond: the second request meets the first and turns it into a friendship,
    // leaving nothing waiting on either side.
    ASSERT_EQ(ask(p[1], codeOf(p[0])).status, 200u);
    EXPECT_EQ(lists(p[0]), names({"vzajem2"}, {}, {}));
    EXPECT_EQ(lists(p[1]), names({"vzajem1"}, {}, {}));
}

TEST_F(FriendsTest, limitsOfFriendsAndOpenRequests)
{
    // The first account sends the requests, the next 50 receive them, p[51] is the one too many,
    // and p[52] is the account with a full list of friends.
    const auto p = players("limit", 53);
    for (int i = 1; i <= 50; ++i)
        ASSERT_EQ(ask(p[0], codeOf(p[i])).status, 200u) << i;
    const Reply fiftyFirst = ask(p[0], codeOf(p[51]));
    EXPECT_EQ(fiftyFirst.status, 409u);
    EXPECT_EQ(fiftyFirst.error(), errors::kTooManyOutgoing);

    // 200 friends, put in directly; one more is refused on both sides.
    db().write([&](Transaction& tx) {
        // Only 50 partners are used, four times each: i = 0, 50, 100 and 150 all give p[1]. The
        // made-up pair keys differ, so the rows do not clash.
        for (int i = 0; i < 200; ++i)
            tx.execute("INSERT INTO arena_friend_requests (pair_key, from_account, to_account, accepted, created_at) VALUES (?, ?, ?, 1, 0)",
                {"test:" + std::to_string(i), p[52].id, p[1 + i % 50].id});
    });
    EXPECT_EQ(ask(p[52], codeOf(p[51])).error(), errors::kTooManyFriends);
    // Asking a full account is allowed; it is the acceptance that is refused.
    ASSERT_EQ(ask(p[51], codeOf(p[52])).status, 200u);
    EXPECT_EQ(post(p[52].token, "/friends/respond", {{"requestId", idIn(p[52], "incoming")}, {"accept", true}}).error(),
        errors::kTooManyFriends);
}

TEST_F(FriendsTest, guessingCodesStopsAfterTenPerAccountAndPerAddress)
{
    const auto p = players("hadac", 3);
    for (int i = 0; i < 10; ++i) {
        // 10 + i keeps the number at two digits, so the code has the usual 8 characters. All ten
        // contain a 1, which real codes do not use, so a guess cannot hit by chance.
        const Reply guess = ask(p[0], "ZZZZZZ" + std::to_string(10 + i), "10.0.0.1");
        EXPECT_EQ(guess.status, 404u) << i;
        EXPECT_EQ(guess.error(), errors::kFriendCodeUnknown) << i;
    }
    struct Case {
        const char* name;
        const TestAccount& from;
        const char* address;
        unsigned status;
    };
    // The second and third rows differ from the guesses in one respect each, so they show that the
    // account and the address are limited separately. Only the last row is new in both.
    const Case cases[] = {
        {"same account, same address", p[0], "10.0.0.1", 429},
        {"same account, other address", p[0], "10.0.0.2", 429},
        {"other account, same address", p[1], "10.0.0.1", 429},
        {"other account, other address", p[1], "10.0.0.3", 200},
    };
    const std::string real = codeOf(p[2]);
    for (const Case& c : cases) {
        const Reply reply = ask(c.from, real, c.address);
        EXPECT_EQ(reply.status, c.status) << c.name << ": even a real code is refused while limited";
    }
    // An hour later the account may look again.
    startAt(middleOfWeek(0) + kHourMs + kMinuteMs, {"--trusted-proxy", "127.0.0.1"});
    // The earlier requests of this account to p[2] were refused and left nothing waiting, so this
    // one is taken as new.
    EXPECT_EQ(ask(p[0], real, "10.0.0.1").status, 200u);
}

class ChallengesTest : public ArenaTest {
protected:
    Json challenges(const TestAccount& a) { return get(a.token, "/challenges").json()["challenges"]; }
    // The right answer of a challenge, from the shipped bank.
    static std::int64_t rightAnswer(const std::string& id)
    {
        // Looks the answer up in the source tree's question bank. An unknown id gives -1, which is
        // no valid index.
        std::ifstream in(std::filesystem::path(ZORVI_SOURCE_DIR) / "server/assets/challenges.json");
        for (const auto& q : nlohmann::json::parse(in)) {
            if (q["id"] == id)
                return q["answer"];
        }
        return -1;
    }
    // The id and the index are passed as Json so that tests can send values of the wrong type.
    Reply submit(const TestAccount& a, const Json& id, const Json& index, TestClient* via = nullptr)
    {
        return post(a.token, "/challenges/submit", {{"challengeId", id}, {"answerIndex", index}}, via);
    }
};

TEST_F(ChallengesTest, fiveQuestionsOfTheWeekTheSameForEverybody)
{
    const auto p = players("vyzva", 2);
    const Json mine = challenges(p[0]);
    ASSERT_EQ(mine.size(), 5u);
    std::set<std::string> categories;
    for (const Json& c : mine) {
        EXPECT_TRUE(c["id"].is_string());
        EXPECT_FALSE(c["question"].get<std::string>().empty());
        EXPECT_GE(c["choices"].size(), 2u);
        EXPECT_EQ(c["solved"], false);
        // Fails if the server hands out a question that is not in the bank, for which rightAnswer
        // gives -1.
        EXPECT_GE(rightAnswer(c["id"]), 0);
        categories.insert(c["category"]);
    }
    EXPECT_EQ(categories, std::set<std::string>({"HTML", "CSS", "JavaScript"}));
    // Compares the whole lists, so the order of the questions and of their choices must agree too.
    EXPECT_EQ(challenges(p[1]), mine);
    startAt(middleOfWeek(1));
    const Json next = challenges(p[0]);
    ASSERT_EQ(next.size(), 5u);
    for (const Json& c : next)
        EXPECT_TRUE(std::none_of(mine.begin(), mine.end(), [&](const Json& old) { return old["id"] == c["id"]; })) << c["id"];
}

TEST_F(ChallengesTest, answersAttemptsAndXp)
{
    const auto p = players("odpoved", 2);
    const Json list = challenges(p[0]);
    const std::string id = list[0]["id"];
    const std::int64_t right = rightAnswer(id);
    // The next choice, going round at the end: with 4 choices and 3 as the right one, this gives
    // 0. With at least two choices it differs from the right one.
    const std::int64_t wrong = (right + 1) % static_cast<std::int64_t>(list[0]["choices"].size());
    const std::int64_t choices = static_cast<std::int64_t>(list[0]["choices"].size());

    // The right answer is refused too as long as the player has not joined.
    const Reply outside = submit(p[0], id, right);
    EXPECT_EQ(outside.status, 403u);
    EXPECT_EQ(outside.error(), errors::kNotInLeague);
    ASSERT_EQ(post(p[0].token, "/join").status, 200u);

    struct Case {
        const char* name;
        Json id;
        Json index;
        unsigned status;
        const char* error;
    };
    // These refusals, like the one before joining, must not cost an attempt: the test still needs
    // all five afterwards. The number of choices itself is the first index past the end.
    const Case refused[] = {
        {"index past the choices", id, choices, 400, errors::kNoSuchChoice},
        {"negative index", id, -1, 400, errors::kNoSuchChoice},
        {"index as text", id, "1", 400, errors::kBadRequest},
        {"index with a fraction", id, 1.5, 400, errors::kBadRequest},
        {"id as number", 7, right, 400, errors::kBadRequest},
        {"not this week's question", "neni-tento-tyden", right, 409, errors::kChallengeGone},
    };
    for (const Case& c : refused) {
        const Reply reply = submit(p[0], c.id, c.index);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
    }

    const char* messages[] = {"Tohle není správně. Zbývají ti 4 pokusy.", "Tohle není správně. Zbývají ti 3 pokusy.",
        "Tohle není správně. Zbývají ti 2 pokusy.", "Tohle není správně. Zbývá ti poslední pokus."};
    for (const char* message : messages) {
        const Reply reply = submit(p[0], id, wrong);
        ASSERT_EQ(reply.status, 200u) << reply.body;
        EXPECT_EQ(reply.json(), Json({{"correct", false}, {"message", message}}));
    }
    // The fifth and last attempt, so a right answer must still count there.
    const Reply last = submit(p[0], id, right);
    ASSERT_EQ(last.status, 200u);
    EXPECT_EQ(last.json()["correct"], true);
    EXPECT_TRUE(last.json()["message"].get<std::string>().starts_with("Správně! +20 XP. ")) << last.body;
    EXPECT_EQ(me(p[0].token)["weeklyXp"], 20);
    EXPECT_EQ(challenges(p[0])[0]["solved"], true);
    EXPECT_EQ(challenges(p[1])[0]["solved"], false);

    // All five attempts are used, yet a solved question answers with 200 and a message of its own
    // instead of "no attempts left".
    const Reply again = submit(p[0], id, right);
    EXPECT_EQ(again.json(), Json({{"correct", true}, {"message", "Tuhle otázku už máš vyřešenou."}}));
    EXPECT_EQ(me(p[0].token)["weeklyXp"], 20) << "paid once";

    // Five wrong answers use the question up.
    const std::string other = list[1]["id"];
    const std::int64_t otherWrong = (rightAnswer(other) + 1) % static_cast<std::int64_t>(list[1]["choices"].size());
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(submit(p[0], other, otherWrong).status, 200u);
    const Reply fifth = submit(p[0], other, otherWrong);
    // The fifth wrong answer gives the right one away, which is why the sixth try below must be
    // refused even though it is right.
    EXPECT_TRUE(fifth.json()["message"].get<std::string>().starts_with("Tohle není správně a pokusy na tuto otázku došly. Správná odpověď: "))
        << fifth.body;
    const Reply sixth = submit(p[0], other, rightAnswer(other));
    EXPECT_EQ(sixth.status, 429u);
    EXPECT_EQ(sixth.error(), errors::kNoAttemptsLeft);
    EXPECT_EQ(me(p[0].token)["weeklyXp"], 20);
}

TEST_F(ChallengesTest, twentyParallelRightAnswersPayOnce)
{
    const auto p = players("naraz", 1);
    ASSERT_EQ(post(p[0].token, "/join").status, 200u);
    const std::string id = challenges(p[0])[2]["id"];
    const std::int64_t right = rightAnswer(id);
    std::atomic<int> paid = 0, answered = 0;
    std::vector<std::thread> threads;
    // The same account sends the same right answer twenty times at once, each thread over its own
    // connection.
    for (int t = 0; t < 20; ++t) {
        threads.emplace_back([&] {
            TestClient client(server->process().port());
            const Reply reply = submit(p[0], id, right, &client);
            answered += reply.status == 200u;
            // Only the answer that pays begins with "Správně!"; the later ones say that the
            // question is already solved.
            paid += reply.status == 200u && reply.json()["message"].get<std::string>().starts_with("Správně!");
        });
    }
    for (auto& thread : threads)
        thread.join();
    // With five attempts per question, twenty accepted replies mean that repeats of a solved
    // question do not use attempts.
    EXPECT_EQ(answered, 20);
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(me(p[0].token)["weeklyXp"], 20);
    EXPECT_LE(query("SELECT attempts FROM arena_attempts WHERE account_id = ?", {p[0].id}).at(0).integer(0), 5);
}

TEST_F(ArenaTest, onlyKnownItemsEarnXpAndAtMostFortyADay)
{
    const auto p = players("poctivy", 2);
    // Not opted in yet: the XP counts all the same.
    Json completed = Json::object();
    const auto keys = knownKeys();
    for (int i = 0; i < 3; ++i)
        completed[keys[i]] = 1000;
    // Keys that look much like real ones, including an empty one; together with the hundred below
    // they must earn nothing.
    for (const char* invented : {"practice-html-99", "arena-quick-python-999", "html-99-neexistuje", "arena-quick-python--1", ""})
        completed[invented] = 1000;
    for (int i = 0; i < 100; ++i)
        completed["vymysleny-klic-" + std::to_string(i)] = 1000;
    ASSERT_EQ(server->client().put("/api/sync", {{"data", {{"completed", completed}}}}, p[0].token).status, 200u);
    // Three known items at 15 XP each.
    EXPECT_EQ(me(p[0].token)["weeklyXp"], 45);
    ASSERT_EQ(server->client().put("/api/sync", {{"data", {{"completed", completed}}}}, p[0].token).status, 200u);
    EXPECT_EQ(me(p[0].token)["weeklyXp"], 45) << "an item counts once";
    ASSERT_EQ(post(p[0].token, "/join").status, 200u);
    // XP earned before joining shows on the board as soon as the player is in a group.
    EXPECT_EQ(get(p[0].token, "/leaderboard").json()["players"][0]["xp"], 45);

    // 45 items in a day: 40 count; the next day the other 5 (sent again) do not, new ones do.
    earnItems(p[1].token, 0, 25);
    // Split over two requests, so the daily limit has to be kept across them: 25 count from the
    // first and 15 of these 20.
    earnItems(p[1].token, 25, 20);
    EXPECT_EQ(me(p[1].token)["weeklyXp"], 40 * 15);
    startAt(middleOfWeek(0) + kDayMs);
    // Sends the items 40 to 46. The first five were sent yesterday beyond the limit and count as
    // used, so only 45 and 46 earn: 600 + 30 = 630. It is still the same week, so the sum goes on.
    earnItems(p[1].token, 40, 7);
    EXPECT_EQ(me(p[1].token)["weeklyXp"], 40 * 15 + 2 * 15);
}

}  // namespace
