/*
 * Drives a VirtualTime by hand and checks when its one-shot timers fire, which ones drop out and
 * how its two clock units agree. The tests move the clock with advance or advanceMicros and then
 * look at what the callbacks left in local variables. A pending timer lasts only as long as the
 * pointer from start, so each test holds on to the ones it needs.
 */
#include "app/platform/VirtualTime.h"

#include <gtest/gtest.h>

namespace zorvi {

TEST(VirtualTime, advanceFiresDueTimersInOrderAtTheirOwnTimeAndNothingEarly) {
    VirtualTime time(1000);
    QStringList fired;
    auto note = [&](const char *name) { return [&fired, &time, name] { fired << QStringLiteral("%1@%2").arg(name).arg(time.nowMs()); }; };
    auto late = time.start(300, note("late"));
    auto early = time.start(100, note("early"));
    auto tieA = time.start(200, note("tieA"));
    auto tieB = time.start(200, note("tieB"));
    auto dropped = time.start(150, note("dropped"));
    dropped->cancel();
    std::unique_ptr<OneShotTimer> chained;
    // Started from a callback at 1250, so due at 1290: still inside the running advance and ahead
    // of late.
    auto starter = time.start(250, [&] { chained = time.start(40, note("chained")); });
    time.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    time.advance(250);
    EXPECT_EQ(fired, (QStringList{"early@1100", "tieA@1200", "tieB@1200", "chained@1290", "late@1300"}));
    // 1000 + 99 + 250: the clock covers the whole span and does not stop at the last timer, due at
    // 1300.
    EXPECT_EQ(time.nowMs(), 1349);
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST(VirtualTime, destroyingATimerDropsItAndTimersMayOutliveTheirTime) {
    auto time = std::make_unique<VirtualTime>();
    int fired = 0;
    {
        auto timer = time->start(10, [&] { ++fired; });
    }
    auto survivor = time->start(10, [&] { ++fired; });
    EXPECT_EQ(time->pendingTimers(), 1);
    EXPECT_EQ(time->nextDueMs(), 10);
    time->advance(10);
    EXPECT_EQ(fired, 1);
    auto pending = time->start(10, [&] { ++fired; });
    time.reset();
    pending->cancel(); // no time left to cancel it in: harmless
    pending.reset();
    EXPECT_EQ(fired, 1);
}

TEST(VirtualTime, microsecondsMoveTheMillisecondClockOnlyWhenTheyAddUp) {
    VirtualTime time(5);
    time.advanceMicros(999);
    EXPECT_EQ(time.nowMs(), 5);
    EXPECT_EQ(time.nowMicros(), 5999);
    time.advanceMicros(1);
    EXPECT_EQ(time.nowMs(), 6);
}

} // namespace zorvi
