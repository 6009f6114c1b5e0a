#pragma once
#include <cstdint>

namespace zorvi::server {

inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kHourMs = 60 * kMinuteMs;
inline constexpr std::int64_t kDayMs = 24 * kHourMs;
inline constexpr std::int64_t kWeekMs = 7 * kDayMs;

// Milliseconds since the Unix epoch, the unit of every stored time. Every
// "now" of the service comes from here: in a build configured with
// ZORVI_TEST_HOOKS, the offset in ZORVI_TEST_CLOCK_OFFSET_MS is added, so tests
// reach a week's end without waiting.
std::int64_t nowMs();

// The test clock's offset (0 in a shipped build); throws std::runtime_error
// when the variable is set but is no whole number. main() asks once at start.
std::int64_t testClockOffsetMs();

// Start of the UTC day that contains the instant.
constexpr std::int64_t utcDayStart(std::int64_t ms)
{
    const std::int64_t day = ms / kDayMs - (ms % kDayMs < 0 ? 1 : 0);
    return day * kDayMs;
}

// Start of the arena week (Monday 00:00 UTC) that contains the instant. The
// epoch was a Thursday, so Mondays lie 3 days before each 7-day step from it.
constexpr std::int64_t weekStart(std::int64_t ms)
{
    constexpr std::int64_t mondayShift = 3 * kDayMs;
    const std::int64_t shifted = ms + mondayShift;
    const std::int64_t week = shifted / kWeekMs - (shifted % kWeekMs < 0 ? 1 : 0);
    return week * kWeekMs - mondayShift;
}

}  // namespace zorvi::server
