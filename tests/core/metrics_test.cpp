/*
 * Checks the figures derived from completion times: the day streak, today's count and XP. The
 * streak and today tests call countStreakDays and countTodayLessons with a fixed now, while the
 * last two go through AppState and its fake clock. Days are local calendar dates in Prague, where
 * a day can last 23 or 25 hours, so the process has to run in that time zone; the first test
 * checks this.
 */
#include "app/core/AppState.h"
#include "app/core/Metrics.h"
#include "tests/support/TestServices.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {
// Local (Europe/Prague) wall-clock time to milliseconds since the epoch.
qint64 at(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0) {
    // Qt::LocalTime takes the zone of the process, which is why the expected values hold only in
    // Prague time.
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

// Keys are given by name here because the kind of an item, such as a puzzle, is told by its key.
OrderedMap<qint64> completions(std::initializer_list<std::pair<const char *, qint64>> entries) {
    OrderedMap<qint64> map;
    for (const auto &[key, time] : entries)
        map.insertOrAssign(QString::fromLatin1(key), time);
    return map;
}

OrderedMap<qint64> onDays(std::initializer_list<qint64> times) {
    OrderedMap<qint64> map;
    int i = 0;
    // Distinct keys keep two times from replacing each other; the streak depends only on the
    // times.
    for (qint64 time : times)
        map.insertOrAssign(QStringLiteral("k%1").arg(i++), time);
    return map;
}
} // namespace

TEST(Metrics, theTestsRunInPragueTime) {
    // 29 March 2026 is 23 hours long there; every case below relies on it.
    EXPECT_EQ(at(2026, 3, 30, 0) - at(2026, 3, 29, 0), 23 * 3600 * 1000);
    EXPECT_EQ(at(2026, 10, 26, 0) - at(2026, 10, 25, 0), 25 * 3600 * 1000);
}

TEST(Metrics, streakCountsConsecutiveLocalCalendarDays) {
    struct Case { const char *name; qint64 now; OrderedMap<qint64> done; int streak; };
    // Counting starts today, or yesterday if today has nothing yet, and stops at the first empty
    // date: with today and two days ago the streak is 1, with only two days ago it is 0. In March,
    // 24 hours before 30 March 00:30 is 28 March 23:30, which skips the 29th. In October, 24 hours
    // before 25 October 23:30 is 00:30 of the same date.
    const Case cases[] = {
        {"nothing", at(2026, 5, 10), {}, 0},
        {"last three days, not today", at(2026, 5, 10), onDays({at(2026, 5, 9), at(2026, 5, 8), at(2026, 5, 7)}), 3},
        {"last three days and today", at(2026, 5, 10), onDays({at(2026, 5, 9), at(2026, 5, 8), at(2026, 5, 7), at(2026, 5, 10, 0, 0)}), 4},
        {"today and two days ago", at(2026, 5, 10), onDays({at(2026, 5, 10), at(2026, 5, 8)}), 1},
        {"only two days ago", at(2026, 5, 10), onDays({at(2026, 5, 8)}), 0},
        {"only in the future", at(2026, 5, 10), onDays({at(2026, 5, 11)}), 0},
        {"several a day count once", at(2026, 5, 10), onDays({at(2026, 5, 10, 1), at(2026, 5, 10, 23), at(2026, 5, 9, 0, 0)}), 2},
        {"31 March to 2 April", at(2026, 4, 2, 8), onDays({at(2026, 3, 31), at(2026, 4, 1), at(2026, 4, 2)}), 3},
        {"over the year end", at(2027, 1, 1, 9), onDays({at(2026, 12, 30), at(2026, 12, 31, 23, 59, 59, 999)}), 2},
        {"over a leap day", at(2028, 3, 1), onDays({at(2028, 2, 28), at(2028, 2, 29), at(2028, 3, 1)}), 3},
        // Close to midnight on both sides of the short day: a step of 24 hours would miss a day.
        {"over the short day in March", at(2026, 3, 30, 0, 30),
         onDays({at(2026, 3, 28, 0, 0), at(2026, 3, 29, 23, 59), at(2026, 3, 30, 0, 1)}), 3},
        {"over the short day in March, evening times", at(2026, 3, 31, 23),
         onDays({at(2026, 3, 28, 23, 30), at(2026, 3, 29, 23, 30), at(2026, 3, 30, 23, 30), at(2026, 3, 31, 23, 30)}), 4},
        {"over the long day in October", at(2026, 10, 27, 0, 5),
         onDays({at(2026, 10, 24, 0, 10), at(2026, 10, 25, 0, 10), at(2026, 10, 26, 0, 10), at(2026, 10, 27, 0, 1)}), 4},
        {"over the long day in October, late times", at(2026, 10, 26, 12),
         onDays({at(2026, 10, 24, 23, 50), at(2026, 10, 25, 23, 50), at(2026, 10, 26, 0, 0)}), 3},
        {"a gap around the long day", at(2026, 10, 26, 12), onDays({at(2026, 10, 24, 23, 50), at(2026, 10, 26, 0, 0)}), 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(countStreakDays(c.done, c.now), c.streak) << c.name;
}

TEST(Metrics, todayCountsLessonsAndQuickQuestionsOfTheLocalDateButNotPuzzles) {
    struct Case { const char *name; qint64 now; OrderedMap<qint64> done; int today; };
    // The day runs from its local midnight up to, but not including, the next one. Times later
    // than now still count if they have today's date, as 23:59:59.999 does at 18:00. On the long
    // day, 24 hours from midnight end at 23:00, so b at 23:59 would be lost by a fixed length.
    const Case cases[] = {
        {"lesson and quick question today, puzzle today", at(2026, 5, 10, 18),
         completions({{"l1", at(2026, 5, 10, 9)}, {"arena-quick-py-0", at(2026, 5, 10, 10)}, {"practice-p1", at(2026, 5, 10, 11)}}), 2},
        {"the edges of the day", at(2026, 5, 10, 18),
         completions({{"a", at(2026, 5, 9, 23, 59, 59, 999)}, {"b", at(2026, 5, 10, 0, 0)}, {"c", at(2026, 5, 10, 23, 59, 59, 999)},
                      {"d", at(2026, 5, 11, 0, 0)}}), 2},
        {"the short day", at(2026, 3, 29, 23, 30),
         completions({{"a", at(2026, 3, 29, 0, 30)}, {"b", at(2026, 3, 29, 23, 59)}, {"c", at(2026, 3, 28, 23, 59)}}), 2},
        {"the long day", at(2026, 10, 25, 1),
         completions({{"a", at(2026, 10, 25, 0, 0)}, {"b", at(2026, 10, 25, 23, 59)}, {"c", at(2026, 10, 26, 0, 0)}}), 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(countTodayLessons(c.done, c.now), c.today) << c.name;
}

TEST(Metrics, everyItemIsWorthFifteenXpAndMarkingTwiceKeepsTheFirstTime) {
    TestServices s;
    auto state = readyState(s);
    int notified = 0;
    state->addListener([&] { ++notified; });
    for (const char *key : {"l1", "l2", "l3", "practice-a", "practice-b", "arena-quick-js-0"})
        state->markCompleted(QString::fromLatin1(key));
    // Six items at 15 XP each; puzzles count here, although todayLessons below leaves them out and
    // gives 4.
    EXPECT_EQ(state->xp(), 90);
    EXPECT_EQ(notified, 6);
    const qint64 first = *state->completed().find("l1");
    s.time->advance(5000);
    state->markCompleted("l1");
    EXPECT_EQ(*state->completed().find("l1"), first);
    // Marking an item again changes nothing, so listeners are not told either.
    EXPECT_EQ(notified, 6);
    EXPECT_EQ(state->todayLessons(), 4);
    EXPECT_EQ(state->streakDays(), 1);
}

TEST(Metrics, theFiguresFollowTheClock) {
    TestServices s(at(2026, 3, 28, 22));
    auto state = readyState(s);
    state->markCompleted("l1");
    s.time->advance(24 * 3600 * 1000); // 29 March, 23:00 (a day of 23 hours)
    state->markCompleted("l2");
    EXPECT_EQ(state->streakDays(), 2);
    EXPECT_EQ(state->todayLessons(), 1);
    s.time->advance(2 * 3600 * 1000); // 30 March, 01:00
    // No item is marked after this point: the figures change only because they are worked out for
    // the current time.
    EXPECT_EQ(state->todayLessons(), 0);
    EXPECT_EQ(state->streakDays(), 2) << "yesterday's streak still counts";
    // Now it is 31 March, 01:00. The last completion was on the 29th, so both today and yesterday
    // are empty.
    s.time->advance(24 * 3600 * 1000);
    EXPECT_EQ(state->streakDays(), 0);
}

} // namespace zorvi
