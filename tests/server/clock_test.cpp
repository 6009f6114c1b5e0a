// The service's clock: week and day arithmetic, and the test build's clock offset.
#include "Clock.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

using namespace zorvi::server;
using namespace zorvi::server::test;

TEST(ArenaWeek, startsOnMondayAtMidnightUtc)
{
    struct Case {
        const char* name;
        std::int64_t at;
        std::int64_t weekStart;
        std::int64_t dayStart;
    };
    const Case cases[] = {
        {"Monday 00:00:00.000", 1797811200000, 1797811200000, 1797811200000},
        {"Sunday 23:59:59.999 before", 1797811199999, 1797206400000, 1797724800000},
        {"Sunday noon after", 1798372800000, 1797811200000, 1798329600000},
        {"leap day, Thursday", 1709193600000, 1708905600000, 1709164800000},
        {"the epoch, a Thursday", 0, -259200000, 0},
        {"before the epoch", -1, -259200000, -kDayMs},
        {"Monday before the epoch", -259200000, -259200000, -259200000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(weekStart(c.at), c.weekStart) << c.name;
        EXPECT_EQ(utcDayStart(c.at), c.dayStart) << c.name;
    }
}

// A draft sent without a time gets the server's clock, which shows the offset.
TEST(TestClock, theServerAddsTheOffsetToEveryNow)
{
    const std::int64_t offset = 10 * kDayMs + 5 * kHourMs;
    const TestClockOffset shifted(offset);
    TestServer server;
    const std::string token = server.signUp("hodiny@skola.cz");
    const std::int64_t before = realNowMs();
    const Reply reply = server.client().put("/api/sync",
        {{"data", {{"drafts", {{"uvod-1", {{"html", "<p>A</p>"}, {"css", ""}, {"js", ""}}}}}}}}, token);
    const std::int64_t after = realNowMs();
    ASSERT_EQ(reply.status, 200u) << reply.body;
    const std::int64_t stamped = reply.json()["data"]["drafts"]["uvod-1"]["updatedAt"];
    EXPECT_GE(stamped, before + offset);
    EXPECT_LE(stamped, after + offset);
}

TEST(TestClock, anOffsetThatIsNoNumberStopsTheStart)
{
    ASSERT_TRUE(testHooksBuilt()) << "configure with -DZORVI_TEST_HOOKS=ON (./scripts/test.sh does)";
    for (const char* text : {"zitra", "12ms", "99999999999999999999"}) {
        setenv("ZORVI_TEST_CLOCK_OFFSET_MS", text, 1);
        const Finished run = runServerToEnd({"--listen", "127.0.0.1:0", "--database", "sqlite::memory:", "--mail-log"});
        unsetenv("ZORVI_TEST_CLOCK_OFFSET_MS");
        EXPECT_EQ(run.status, 1) << text;
        EXPECT_NE(run.output.find("ZORVI_TEST_CLOCK_OFFSET_MS"), std::string::npos) << text << ": " << run.output;
    }
}
