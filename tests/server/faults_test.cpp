// The server killed for real in the middle of syncs: every answered sync
// survives; and a server that cannot start says why.
#include "Clock.h"
#include "Store.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

#include <random>

using namespace zorvi::server;
using namespace zorvi::server::test;

namespace {

TEST(Faults, everyAnsweredSyncSurvivesSigkill)
{
    TestServer server;
    const std::string token = server.signUp("odolna@skola.cz");
    std::mt19937 random(20261221);
    std::vector<std::string> answered;
    for (int round = 0; round < 30; ++round) {
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::vector<std::string> acknowledged;
        const unsigned short port = server.process().port();
        std::thread device([&] {
            TestClient client(port);
            for (int n = 0; n < 10'000 && !stop; ++n) {
                const std::string key = "kolo-" + std::to_string(round) + "-" + std::to_string(n);
                const Json data = {{"completed", {{key, n}}},
                    {"drafts", {{key, {{"html", std::string(2000, 'x')}, {"updatedAt", n}}}}}};
                try {
                    if (client.put("/api/sync", {{"data", data}}, token).status != 200)
                        return;
                } catch (const std::exception&) {
                    return;  // killed mid-request: this one was never answered
                }
                std::lock_guard lock(mutex);
                acknowledged.push_back(key);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(20, 250)(random)));
        server.restartAfterKill();
        stop = true;
        device.join();
        answered.insert(answered.end(), acknowledged.begin(), acknowledged.end());

        const Reply state = server.client().put("/api/sync", {{"data", Json::object()}}, token);
        ASSERT_EQ(state.status, 200u) << "round " << round;
        const Json data = state.json()["data"];
        for (const std::string& key : answered) {
            ASSERT_TRUE(data["completed"].contains(key)) << key << " lost in round " << round;
            ASSERT_TRUE(data["drafts"].contains(key)) << key << " lost in round " << round;
        }
    }
    EXPECT_GT(answered.size(), 30u);
    if (!usingPostgres()) {
        auto store = Store::open(server.database());
        const Rows check = store->read([](Transaction& tx) { return tx.query("PRAGMA integrity_check"); });
        EXPECT_EQ(check.at(0).text(0), "ok");
    }
}

TEST(Faults, aServerThatCannotStartFailsTheTestWithItsOwnWords)
{
    try {
        TestServer server({"--no-such-option"});
        FAIL() << "the server started";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("unknown option --no-such-option"), std::string::npos) << e.what();
    }
}

}  // namespace
