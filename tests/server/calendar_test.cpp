/*
 * Checks the conversion between UTC milliseconds and calendar days in a named time zone, in both
 * directions. The instants are chosen around midnight and around the clock changes, where a fixed
 * offset would give the wrong day.
 */
#include "Calendar.h"

#include <gtest/gtest.h>

using namespace zorvi::server;

TEST(CalendarDay, followsPraguesOffsetIncludingSummerTime)
{
    struct Case {
        std::int64_t utcMs;
        const char* day;
    };
    const Case cases[] = {
        {1704063599000, "2023-12-31"},  // 2023-12-31T22:59:59Z = 23:59:59 CET
        {1704063600000, "2024-01-01"},  // 23:00:00Z = midnight CET
        {1719784799000, "2024-06-30"},  // 2024-06-30T21:59:59Z = 23:59:59 CEST
        {1719784800000, "2024-07-01"},  // 22:00:00Z = midnight CEST
    };
    for (const Case& c : cases)
        EXPECT_EQ(calendarDay(c.utcMs, "Europe/Prague"), c.day) << c.utcMs;
    // The same instant that opens 2024 in Prague still belongs to the old year in UTC.
    EXPECT_EQ(calendarDay(1704063600000, "UTC"), "2023-12-31");
}

TEST(CalendarDay, refusesAnUnknownZone)
{
    EXPECT_THROW(calendarDay(0, "Europe/Nowhere"), std::runtime_error);
}

TEST(CalendarDay, daysBeginAtPragueMidnightAcrossBothClockChanges)
{
    struct Case {
        const char* day;
        std::int64_t startMs;
        std::int64_t hours;  // until the next day begins
    };
    const Case cases[] = {
        {"2026-03-28", 1774652400000, 24},
        {"2026-03-29", 1774738800000, 23},  // 02:00 CET -> 03:00 CEST
        {"2026-10-25", 1792879200000, 25},  // 03:00 CEST -> 02:00 CET
        {"2026-12-31", 1798671600000, 24},
    };
    for (const Case& c : cases) {
        const std::int64_t start = dayStartMs(c.day, "Europe/Prague");
        EXPECT_EQ(start, c.startMs) << c.day;
        // A day is not always 24 hours: for 2026-03-29 the difference must be 23 * 3,600,000 =
        // 82,800,000 ms.
        EXPECT_EQ(dayStartMs(addDays(c.day, 1), "Europe/Prague") - start, c.hours * 3'600'000) << c.day;
        EXPECT_EQ(calendarDay(start, "Europe/Prague"), c.day);
        // One millisecond earlier is already the previous day, so the start is exactly the first
        // instant.
        EXPECT_EQ(calendarDay(start - 1, "Europe/Prague"), addDays(c.day, -1));
    }
    EXPECT_EQ(addDays("2024-02-28", 1), "2024-02-29");
    EXPECT_EQ(addDays("2026-01-01", -1), "2025-12-31");
    // Days count from 1970-01-01 as 0.
    EXPECT_EQ(dayNumber("1970-01-02"), 1);
    EXPECT_THROW(dayNumber("2026-13-01"), std::invalid_argument);
}
