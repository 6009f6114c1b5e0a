// Streak, protections, recovery, coins and the daily task of the real server,
// on its test clock: each step restarts the server with its clock at a moment
// of Prague's calendar.
#include "ApiError.h"
#include "Calendar.h"
#include "Clock.h"
#include "Crypto.h"
#include "Rewards.h"
#include "Store.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <set>

using namespace zorvi::server;
using namespace zorvi::server::test;

namespace {

constexpr const char* kZone = "Europe/Prague";

std::int64_t localTime(const std::string& day, int hour, int minute)
{
    // Hours after midnight as the clock on the wall shows them, on a day without a change.
    return dayStartMs(day, kZone) + hour * kHourMs + minute * kMinuteMs;
}

std::vector<DailyQuestion> shippedBank()
{
    return loadDailyQuestions(std::filesystem::path(ZORVI_SOURCE_DIR) / "server/assets/daily-questions.json");
}

// Keys the app can record, from the list the build wrote beside the server.
std::vector<std::string> knownKeys(std::size_t count)
{
    std::ifstream in(std::filesystem::path(ZORVI_SERVER_BINARY).parent_path() / "known-items.txt");
    std::vector<std::string> keys;
    for (std::string line; keys.size() < count && std::getline(in, line);) {
        if (!line.empty())
            keys.push_back(line);
    }
    return keys;
}

std::int64_t noon(const std::string& day)
{
    return localTime(day, 12, 0);
}

class RewardsTest : public testing::Test {
protected:
    // (Re)starts the server with its clock at `epochMs`.
    void clockAt(std::int64_t epochMs)
    {
        offset.reset();
        offset.emplace(epochMs - realNowMs());
        if (server)
            server->restartAfterKill();
        else
            server = std::make_unique<TestServer>();
    }

    Json me(const std::string& token)
    {
        const Reply reply = server->client().request(http::verb::get, "/api/arena/rewards/me", {},
            {{"Authorization", "Bearer " + token}});
        EXPECT_EQ(reply.status, 200u) << reply.body;
        return reply.json();
    }

    Reply post(const std::string& token, const std::string& path, const Json& body = Json::object())
    {
        return server->client().post("/api/arena/rewards" + path, body, token);
    }

    std::size_t rightAnswer(const Json& daily) const
    {
        const std::string id = daily["id"];
        for (const DailyQuestion& q : bank) {
            if (id.ends_with("-" + q.id))
                return q.answer;
        }
        ADD_FAILURE() << "unknown daily id " << id;
        return 0;
    }

    Reply answerDaily(const std::string& token, bool right)
    {
        const Json daily = me(token)["daily"];
        const std::size_t good = rightAnswer(daily);
        const std::size_t index = right ? good : (good + 1) % daily["choices"].size();
        return post(token, "/daily/submit", {{"challengeId", daily["id"]}, {"answerIndex", index}});
    }

    void setCoins(const std::string& token, std::int64_t coins)
    {
        me(token);  // the profile row exists from the first look
        auto store = Store::open(server->database());
        store->write([&](Transaction& tx) {
            tx.execute("UPDATE reward_profiles SET coins = ? WHERE account_id = "
                       "(SELECT account_id FROM sessions WHERE token_hash = ?)",
                {coins, crypto::sha256Hex(token)});
        });
    }

    static std::vector<bool> doneFlags(const Json& profile)
    {
        std::vector<bool> flags;
        for (const Json& day : profile["calendar"])
            flags.push_back(day["done"].get<bool>());
        return flags;
    }

    std::vector<DailyQuestion> bank = shippedBank();
    std::optional<TestClockOffset> offset;
    std::unique_ptr<TestServer> server;
};

TEST(DailyBank, holdsEnoughWellFormedQuestionsAndVisitsEachBeforeRepeating)
{
    const auto bank = shippedBank();
    ASSERT_GE(bank.size(), 60u);
    for (const DailyQuestion& q : bank) {
        EXPECT_FALSE(q.question.empty()) << q.id;
        EXPECT_GE(q.choices.size(), 2u) << q.id;
        EXPECT_LT(q.answer, q.choices.size()) << q.id;
    }
    const auto bad = std::filesystem::temp_directory_path() / "zorvi-daily-bad.json";
    for (const char* text : {R"([{"id": "a", "question": "?", "choices": ["x"], "answer": 0}])", "[]",
             R"([{"id": "a", "question": "?", "choices": ["x", "y"], "answer": 2}])"}) {
        std::ofstream(bad) << text;
        EXPECT_THROW(loadDailyQuestions(bad), std::runtime_error) << text;
    }
    std::filesystem::remove(bad);
}

TEST_F(RewardsTest, aWeekOfDaysBuildsTheStreakAndPaysTheSeventhDay)
{
    const std::string monday = "2027-01-04";
    clockAt(noon(monday));
    const std::string token = server->signUp("tyden@skola.cz");
    Json first = me(token);
    EXPECT_EQ(first["streak"], 0);
    EXPECT_EQ(first["coins"], 0);
    EXPECT_EQ(first["todayDone"], false);
    EXPECT_EQ(first["freezes"], 0);
    EXPECT_EQ(first["maxFreezes"], 2);
    EXPECT_EQ(first["freezeCost"], 50);
    EXPECT_EQ(first["recoveryCost"], 100);
    EXPECT_EQ(first["recoveryAvailable"], false);
    EXPECT_EQ(first["history"], Json::array());
    ASSERT_EQ(first["calendar"].size(), 14u);
    EXPECT_EQ(first["calendar"][13]["day"], monday);
    EXPECT_EQ(first["calendar"][0]["day"], "2026-12-22");
    EXPECT_EQ(first["daily"]["attemptsLeft"], 3);
    EXPECT_EQ(first["daily"]["reward"], 15);
    EXPECT_EQ(first["daily"]["solved"], false);

    std::set<std::string> ids;
    for (int day = 0; day < 7; ++day) {
        const std::string today = addDays(monday, day);
        if (day > 0)
            clockAt(noon(today));
        const Json open = me(token);
        EXPECT_EQ(open["streak"], day) << today;
        EXPECT_EQ(open["todayDone"], false) << today;
        ids.insert(open["daily"]["id"].get<std::string>());

        const Reply solved = answerDaily(token, true);
        ASSERT_EQ(solved.status, 200u) << solved.body;
        EXPECT_EQ(solved.json()["correct"], true);
        EXPECT_EQ(solved.json()["message"], "Správně! Získáváš 15 Zorvíků.");
        const Json profile = solved.json()["profile"];
        EXPECT_EQ(profile["streak"], day + 1) << today;
        EXPECT_EQ(profile["bestStreak"], day + 1) << today;
        EXPECT_EQ(profile["todayDone"], true);
        EXPECT_EQ(profile["daily"]["solved"], true);
        EXPECT_EQ(profile["coins"], 15 * (day + 1) + (day == 6 ? 10 : 0)) << today;
    }
    EXPECT_EQ(ids.size(), 7u) << "a new question each day";
    const Json week = me(token);
    EXPECT_EQ(doneFlags(week), std::vector<bool>({false, false, false, false, false, false, false, true, true, true, true, true, true, true}));
    ASSERT_GE(week["history"].size(), 2u);
    EXPECT_EQ(week["history"][0], Json({{"delta", 10}, {"description", "Bonus za 7. den série"}}));
    EXPECT_EQ(week["history"][1], Json({{"delta", 15}, {"description", "Kód dne vyřešen"}}));
    EXPECT_EQ(week["history"].size(), 8u);

    // The next morning the streak still stands while the day is open; a day later it is gone.
    clockAt(noon(addDays(monday, 7)));
    EXPECT_EQ(me(token)["streak"], 7);
    clockAt(noon(addDays(monday, 9)));
    const Json broken = me(token);
    EXPECT_EQ(broken["streak"], 0);
    EXPECT_EQ(broken["bestStreak"], 7);
    EXPECT_EQ(broken["coins"], 115);
}

TEST_F(RewardsTest, missedDaysAreBridgedByProtectionsOrBreakTheStreak)
{
    // Every learner solves two days, then buys protections and stays away.
    struct Case {
        const char* email;
        int freezes;
        int missed;
        int streak;
        bool recoveryAvailable;
        int freezesLeft;
        int bridges;  // history entries "Ochrana série použita"
    };
    const Case cases[] = {
        {"jeden-s-ochranou@skola.cz", 1, 1, 2, false, 0, 1},
        {"dva-s-jednou@skola.cz", 1, 2, 0, true, 0, 1},
        {"dva-se-dvema@skola.cz", 2, 2, 2, false, 0, 2},
        {"jeden-bez@skola.cz", 0, 1, 0, true, 0, 0},
        {"dva-bez@skola.cz", 0, 2, 0, false, 0, 0},
        {"ochrana-zbyla@skola.cz", 2, 1, 2, false, 1, 1},
    };
    const std::string first = "2027-02-01";
    clockAt(noon(first));
    std::vector<std::string> tokens;
    for (const Case& c : cases) {
        tokens.push_back(server->signUp(c.email));
        ASSERT_EQ(answerDaily(tokens.back(), true).status, 200u);
    }
    clockAt(noon(addDays(first, 1)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(answerDaily(tokens[i], true).status, 200u);
        setCoins(tokens[i], 50 * cases[i].freezes);
        for (int f = 0; f < cases[i].freezes; ++f) {
            const Reply bought = post(tokens[i], "/freeze/buy");
            ASSERT_EQ(bought.status, 200u) << bought.body;
            EXPECT_EQ(bought.json()["message"], "Ochrana série je tvoje. Překlene jeden vynechaný den.");
        }
    }
    for (const int missed : {1, 2}) {
        const std::string today = addDays(first, 2 + missed);
        clockAt(noon(today));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            if (c.missed != missed)
                continue;
            const Json profile = me(tokens[i]);
            EXPECT_EQ(profile["streak"], c.streak) << c.email;
            EXPECT_EQ(profile["bestStreak"], 2) << c.email;
            EXPECT_EQ(profile["recoveryAvailable"], c.recoveryAvailable) << c.email;
            EXPECT_EQ(profile["freezes"], c.freezesLeft) << c.email;
            EXPECT_EQ(profile["coins"], 0) << c.email;
            int bridges = 0;
            for (const Json& entry : profile["history"])
                bridges += entry == Json({{"delta", 0}, {"description", "Ochrana série použita"}});
            EXPECT_EQ(bridges, c.bridges) << c.email;
            // Bridged or not, a missed day stays not done in the calendar.
            std::vector<bool> expected(14, false);
            expected[13 - 2 - missed] = expected[13 - 1 - missed] = true;
            EXPECT_EQ(doneFlags(profile), expected) << c.email;
            // A bridged streak goes on with the next counted day.
            ASSERT_EQ(answerDaily(tokens[i], true).status, 200u);
            EXPECT_EQ(me(tokens[i])["streak"], c.streak + 1) << c.email;
        }
    }
}

TEST_F(RewardsTest, aStreakBrokenYesterdayCanBeRecoveredOncePerBreak)
{
    const std::string first = "2027-02-15";
    clockAt(noon(first));
    const std::string rich = server->signUp("obnova@skola.cz");
    const std::string poor = server->signUp("chudy@skola.cz");
    const std::string late = server->signUp("pozde@skola.cz");
    for (int day = 0; day < 3; ++day) {
        if (day > 0)
            clockAt(noon(addDays(first, day)));
        for (const auto& token : {rich, poor, late})
            ASSERT_EQ(answerDaily(token, true).status, 200u);
    }
    // One day missed, no protection.
    clockAt(noon(addDays(first, 4)));
    setCoins(rich, 130);
    setCoins(poor, 99);
    EXPECT_EQ(me(rich)["recoveryAvailable"], true);
    EXPECT_EQ(me(rich)["streak"], 0);

    const Reply recovered = post(rich, "/streak/recover");
    ASSERT_EQ(recovered.status, 200u) << recovered.body;
    EXPECT_EQ(recovered.json()["correct"], true);
    EXPECT_EQ(recovered.json()["message"], "Série je obnovená. Jen tak dál!");
    const Json profile = recovered.json()["profile"];
    EXPECT_EQ(profile["streak"], 3);
    EXPECT_EQ(profile["coins"], 30);
    EXPECT_EQ(profile["recoveryAvailable"], false);
    EXPECT_EQ(profile["history"][0], Json({{"delta", -100}, {"description", "Obnovení série"}}));
    EXPECT_EQ(doneFlags(profile)[12], false) << "the recovered day stays not done";

    struct Case {
        std::string token;
        unsigned status;
        std::string error;
    };
    const Case refused[] = {
        {rich, 409, "Sérii teď obnovit nejde."},
        {poor, 409, "Na to nemáš dost Zorvíků."},
    };
    for (const Case& c : refused) {
        const Reply reply = post(c.token, "/streak/recover");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.error(), c.error);
    }
    EXPECT_EQ(me(poor)["coins"], 99);
    ASSERT_EQ(answerDaily(rich, true).status, 200u);
    EXPECT_EQ(me(rich)["streak"], 4);

    // A day later the break is no longer yesterday's.
    clockAt(noon(addDays(first, 5)));
    setCoins(late, 500);
    EXPECT_EQ(me(late)["recoveryAvailable"], false);
    EXPECT_EQ(post(late, "/streak/recover").error(), "Sérii teď obnovit nejde.");
    EXPECT_EQ(me(rich)["streak"], 4);
}

TEST_F(RewardsTest, daysFollowPragueAcrossBothDaylightSavingNights)
{
    // 2027-03-28 has 23 hours, 2027-10-31 has 25; what counts is the date on the wall.
    struct Night {
        std::string before;
        std::string day;
    };
    for (const Night& night : {Night{"2027-03-27", "2027-03-28"}, Night{"2027-10-30", "2027-10-31"}}) {
        server.reset();
        const std::int64_t dayStart = dayStartMs(night.day, kZone);
        const std::int64_t nextStart = dayStartMs(addDays(night.day, 1), kZone);
        clockAt(dayStart - 30 * kMinuteMs);  // 23:30 the evening before
        const std::string token = server->signUp("noc-" + night.day + "@skola.cz");
        ASSERT_EQ(answerDaily(token, true).status, 200u);
        const std::string eveningId = me(token)["daily"]["id"];

        clockAt(dayStart + 30 * kMinuteMs);  // 00:30 of the day
        Json profile = me(token);
        EXPECT_EQ(profile["streak"], 1) << night.day;
        EXPECT_EQ(profile["todayDone"], false) << night.day;
        EXPECT_EQ(profile["calendar"][13]["day"], night.day);
        EXPECT_EQ(profile["calendar"][12]["day"], night.before);
        EXPECT_NE(profile["daily"]["id"], eveningId);
        ASSERT_EQ(answerDaily(token, true).status, 200u);
        const std::string dayId = me(token)["daily"]["id"];

        clockAt(nextStart - 30 * kMinuteMs);  // 23:30 of the same day
        profile = me(token);
        EXPECT_EQ(profile["streak"], 2) << night.day;
        EXPECT_EQ(profile["todayDone"], true) << night.day;
        EXPECT_EQ(profile["daily"]["id"], dayId) << night.day;
        EXPECT_EQ(profile["daily"]["solved"], true);

        clockAt(nextStart + 30 * kMinuteMs);  // 00:30 the next day
        profile = me(token);
        EXPECT_EQ(profile["streak"], 2) << night.day;
        EXPECT_EQ(profile["todayDone"], false) << night.day;
        EXPECT_EQ(profile["calendar"][13]["day"], addDays(night.day, 1));
        EXPECT_EQ(profile["calendar"][12]["day"], night.day);
        EXPECT_EQ(profile["calendar"][11]["day"], night.before);
    }
}

TEST_F(RewardsTest, aKnownItemSyncedAt2359And0001CountsTwoDays)
{
    const auto keys = knownKeys(2);
    ASSERT_EQ(keys.size(), 2u);
    const std::string day = "2027-05-03";
    const std::int64_t midnight = dayStartMs(addDays(day, 1), kZone);
    clockAt(midnight - kMinuteMs);
    const std::string token = server->signUp("pulnoc@skola.cz");
    // An invented key counts nothing.
    ASSERT_EQ(server->client().put("/api/sync", {{"data", {{"completed", {{"vymysleny-klic", 1}}}}}}, token).status, 200u);
    EXPECT_EQ(me(token)["todayDone"], false);
    ASSERT_EQ(server->client().put("/api/sync", {{"data", {{"completed", {{keys[0], 1}}}}}}, token).status, 200u);
    Json profile = me(token);
    EXPECT_EQ(profile["todayDone"], true);
    EXPECT_EQ(profile["streak"], 1);
    EXPECT_EQ(profile["calendar"][13]["day"], day);

    clockAt(midnight + kMinuteMs);
    profile = me(token);
    EXPECT_EQ(profile["todayDone"], false);
    EXPECT_EQ(profile["streak"], 1);
    // The same item again is no new receipt; another one is.
    ASSERT_EQ(server->client().put("/api/sync", {{"data", {{"completed", {{keys[0], 2}}}}}}, token).status, 200u);
    EXPECT_EQ(me(token)["todayDone"], false);
    ASSERT_EQ(server->client().put("/api/sync", {{"data", {{"completed", {{keys[1], 2}}}}}}, token).status, 200u);
    profile = me(token);
    EXPECT_EQ(profile["todayDone"], true);
    EXPECT_EQ(profile["streak"], 2);
    EXPECT_EQ(doneFlags(profile)[12], true);
    EXPECT_EQ(doneFlags(profile)[13], true);
}

TEST_F(RewardsTest, dailyAttemptsAnswersAndStaleTasks)
{
    clockAt(noon("2027-04-05"));
    const std::string token = server->signUp("pokusy@skola.cz");
    const Json daily = me(token)["daily"];
    const std::size_t good = rightAnswer(daily);
    const std::size_t bad = (good + 1) % daily["choices"].size();
    struct Case {
        Json body;
        unsigned status;
        std::string error;
        std::string message;
        int attemptsLeft;
    };
    const Case cases[] = {
        {{{"challengeId", "2027-04-04-q01"}, {"answerIndex", good}}, 409, "Tahle úloha už neplatí, načti odměny znovu.", "", 3},
        {{{"challengeId", nullptr}, {"answerIndex", good}}, 409, "Tahle úloha už neplatí, načti odměny znovu.", "", 3},
        {{{"challengeId", daily["id"]}, {"answerIndex", 99}}, 400, errors::kBadRequest, "", 3},
        {{{"challengeId", daily["id"]}, {"answerIndex", "1"}}, 400, errors::kBadRequest, "", 3},
        {{{"challengeId", daily["id"]}, {"answerIndex", bad}}, 200, "", "To není správně. Zbývá pokusů: 2.", 2},
        {{{"challengeId", daily["id"]}, {"answerIndex", bad}}, 200, "", "To není správně. Zbývá pokusů: 1.", 1},
        {{{"challengeId", daily["id"]}, {"answerIndex", bad}}, 200, "", "To není správně. Dnes už nemáš další pokusy.", 0},
        {{{"challengeId", daily["id"]}, {"answerIndex", good}}, 409, "Dnes už nemáš další pokusy.", "", 0},
    };
    for (const Case& c : cases) {
        const Reply reply = post(token, "/daily/submit", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body.dump();
        EXPECT_EQ(reply.error(), c.error) << c.body.dump();
        if (c.status == 200) {
            EXPECT_EQ(reply.json()["correct"], false);
            EXPECT_EQ(reply.json()["message"], c.message);
        }
        EXPECT_EQ(me(token)["daily"]["attemptsLeft"], c.attemptsLeft) << c.body.dump();
    }
    const Json after = me(token);
    EXPECT_EQ(after["coins"], 0);
    EXPECT_EQ(after["todayDone"], false);
    EXPECT_EQ(after["streak"], 0);

    // Solved with the last attempt, then once more.
    const std::string other = server->signUp("vyreseno@skola.cz");
    EXPECT_EQ(answerDaily(other, false).status, 200u);
    EXPECT_EQ(answerDaily(other, true).json()["profile"]["daily"]["attemptsLeft"], 1);
    const Reply again = answerDaily(other, true);
    EXPECT_EQ(again.status, 409u);
    EXPECT_EQ(again.error(), "Dnešní Kód dne už máš vyřešený.");
    EXPECT_EQ(me(other)["coins"], 15);

    EXPECT_EQ(server->client().get("/api/arena/rewards/me").status, 401u);
    EXPECT_EQ(post("", "/freeze/buy").status, 401u);
}

TEST_F(RewardsTest, theShopRefusesWhatCannotBeBought)
{
    clockAt(noon("2027-04-12"));
    const std::string token = server->signUp("obchod@skola.cz");
    setCoins(token, 149);
    struct Case {
        unsigned status;
        std::string error;
        int coins;
        int freezes;
    };
    const Case steps[] = {
        {200, "", 99, 1},
        {200, "", 49, 2},
        {409, "Víc ochran už mít nemůžeš.", 49, 2},
    };
    for (const Case& c : steps) {
        const Reply reply = post(token, "/freeze/buy");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.error(), c.error);
        const Json profile = me(token);
        EXPECT_EQ(profile["coins"], c.coins);
        EXPECT_EQ(profile["freezes"], c.freezes);
    }
    const std::string poor = server->signUp("bez-penez@skola.cz");
    setCoins(poor, 49);
    const Reply refused = post(poor, "/freeze/buy");
    EXPECT_EQ(refused.status, 409u);
    EXPECT_EQ(refused.error(), "Na to nemáš dost Zorvíků.");
    EXPECT_EQ(me(token)["history"][0], Json({{"delta", -50}, {"description", "Nákup ochrany série"}}));
}

TEST_F(RewardsTest, parallelPurchasesAndRightAnswersChangeTheProfileOnce)
{
    clockAt(noon("2027-04-19"));
    struct Case {
        std::int64_t coins;
        int bought;
    };
    const unsigned short port = server->process().port();
    for (const Case c : {Case{1000, 2}, Case{120, 2}, Case{60, 1}}) {
        const std::string token = server->signUp("zavod-" + std::to_string(c.coins) + "@skola.cz");
        setCoins(token, c.coins);
        std::vector<std::future<unsigned>> buyers;
        for (int i = 0; i < 20; ++i) {
            buyers.push_back(std::async(std::launch::async, [&] {
                TestClient client(port);
                return client.post("/api/arena/rewards/freeze/buy", Json::object(), token).status;
            }));
        }
        int ok = 0;
        for (auto& buyer : buyers) {
            const unsigned status = buyer.get();
            EXPECT_TRUE(status == 200 || status == 409) << status;
            ok += status == 200;
        }
        EXPECT_EQ(ok, c.bought) << c.coins;
        const Json profile = me(token);
        EXPECT_EQ(profile["freezes"], c.bought);
        EXPECT_EQ(profile["coins"], c.coins - 50 * c.bought);
    }

    const std::string token = server->signUp("zavod-odpovedi@skola.cz");
    const Json daily = me(token)["daily"];
    const Json body = {{"challengeId", daily["id"]}, {"answerIndex", rightAnswer(daily)}};
    std::vector<std::future<unsigned>> answers;
    for (int i = 0; i < 20; ++i) {
        answers.push_back(std::async(std::launch::async, [&] {
            TestClient client(port);
            return client.post("/api/arena/rewards/daily/submit", body, token).status;
        }));
    }
    int right = 0;
    for (auto& answer : answers)
        right += answer.get() == 200;
    EXPECT_EQ(right, 1);
    const Json profile = me(token);
    EXPECT_EQ(profile["coins"], 15);
    EXPECT_EQ(profile["daily"]["attemptsLeft"], 2);
    EXPECT_EQ(profile["daily"]["solved"], true);
    EXPECT_EQ(profile["history"].size(), 1u);
}

}  // namespace
