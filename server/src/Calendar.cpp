/*
 * Converts between instants and calendar days of a named zone, and does day arithmetic on
 * "YYYY-MM-DD" texts, which all pass through parsedDay and make it throw std::invalid_argument
 * when they are no real day.
 */
#include "Calendar.h"

#include <date/tz.h>

#include <sstream>
#include <stdexcept>

namespace zorvi::server {
namespace {

date::sys_days parsedDay(std::string_view day)
{
    std::istringstream in{std::string(day)};
    date::year_month_day ymd{};
    in >> date::parse("%F", ymd);
    if (in.fail() || !ymd.ok())
        throw std::invalid_argument("not a YYYY-MM-DD day: " + std::string(day));
    return date::sys_days(ymd);
}

}  // namespace

std::string calendarDay(std::int64_t epochMs, std::string_view zone)
{
    const date::time_zone* tz = date::locate_zone(zone);
    const auto local = tz->to_local(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(epochMs)));
    // The floor is taken on local time: 23:30 UTC is already the next day in a zone one hour
    // ahead.
    return date::format("%F", date::floor<date::days>(local));
}

std::int64_t dayStartMs(std::string_view day, std::string_view zone)
{
    const date::time_zone* tz = date::locate_zone(zone);
    // Only relabels the day count as local time; the zone's offset comes in with to_sys.
    const date::local_days local{parsedDay(day).time_since_epoch()};
    // Midnight exists in every zone we use; "earliest" settles a zone where it repeats.
    const auto start = tz->to_sys(date::local_time<std::chrono::milliseconds>(local), date::choose::earliest);
    return start.time_since_epoch().count();
}

std::string addDays(std::string_view day, int days)
{
    return date::format("%F", parsedDay(day) + date::days(days));
}

std::int64_t dayNumber(std::string_view day)
{
    return parsedDay(day).time_since_epoch().count();
}

}  // namespace zorvi::server
