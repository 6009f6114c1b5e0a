#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvi::server {

// The calendar day ("YYYY-MM-DD") that an instant falls on in a time zone of
// the system's time-zone data, such as "Europe/Prague". Throws
// std::runtime_error for an unknown zone.
std::string calendarDay(std::int64_t epochMs, std::string_view zone);

// The instant a calendar day begins in the zone (23, 24 or 25 hours before
// the next day's), as milliseconds since the epoch.
std::int64_t dayStartMs(std::string_view day, std::string_view zone);

// The day `days` after (or, when negative, before) a "YYYY-MM-DD" day.
std::string addDays(std::string_view day, int days);

// Days since 1970-01-01 of a "YYYY-MM-DD" day.
std::int64_t dayNumber(std::string_view day);

}  // namespace zorvi::server
