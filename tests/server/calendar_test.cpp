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
    EXPECT_EQ(calendarDay(1704063600000, "UTC"), "2023-12-31");
}

TEST(CalendarDay, refusesAnUnknownZone)
{
    EXPECT_THROW(calendarDay(0, "Europe/Nowhere"), std::runtime_error);
}
