#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvi::server {

// The calendar day ("YYYY-MM-DD") that an instant falls on in a time zone of
// the system's time-zone data, such as "Europe/Prague". Throws
// std::runtime_error for an unknown zone.
std::string calendarDay(std::int64_t epochMs, std::string_view zone);

}  // namespace zorvi::server
