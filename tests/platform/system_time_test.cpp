/*
 * Compares the real clock with Qt's system time and runs real timers on the event loop. Callbacks
 * count into local variables, which the tests check after a wait long enough for a wrongly
 * surviving timer to fire.
 */
#include "app/platform/SystemTime.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace zorvi {

TEST(SystemClock, givesTheTimeSinceTheEpochInMillisecondsAndMicroseconds) {
    SystemClock clock;
    // Both readings are taken between two system readings, so they must fall inside that range.
    // Dividing by 1000 drops the fraction: 5999 µs counts as 5 ms.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 ms = clock.nowMs();
    const qint64 us = clock.nowMicros();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
    EXPECT_GE(us / 1000, before);
    EXPECT_LE(us / 1000, after);
}

TEST(QtTimerFactory, aTimerFiresOnceAfterItsDelayUnlessCancelledOrDropped) {
    QtTimerFactory timers;
    int fired = 0, cancelled = 0, dropped = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 firedAfter = -1;
    // The handle has to be held, since dropping it cancels the timer, as toDrop shows.
    auto kept = timers.start(40, [&] { ++fired; firedAfter = elapsed.elapsed(); });
    auto toCancel = timers.start(20, [&] { ++cancelled; });
    auto toDrop = timers.start(20, [&] { ++dropped; });
    toCancel->cancel();
    toDrop.reset();
    QTest::qWait(150);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(firedAfter, 40);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(dropped, 0);
    toCancel->cancel(); // cancelling twice, and after expiry, is harmless
    kept->cancel();
}

TEST(QtTimerFactory, theCallbackMayReplaceItsOwnTimer) {
    // The way a debounced save restarts itself: the expiry drops the handle
    // that is firing and starts the next one.
    QtTimerFactory timers;
    std::unique_ptr<OneShotTimer> current;
    int runs = 0;
    std::function<void()> tick = [&] {
        // Runs 1 and 2 start another timer; run 3 clears the handle, which ends the chain.
        if (++runs < 3)
            current = timers.start(5, tick);
        else
            current.reset();
    };
    current = timers.start(5, tick);
    QTest::qWait(100);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(current, nullptr);
}

} // namespace zorvi
