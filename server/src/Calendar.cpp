#include "Calendar.h"

#include <date/tz.h>

namespace zorvi::server {

std::string calendarDay(std::int64_t epochMs, std::string_view zone)
{
    const date::time_zone* tz = date::locate_zone(zone);
    const auto local = tz->to_local(date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(epochMs)));
    return date::format("%F", date::floor<date::days>(local));
}

}  // namespace zorvi::server
