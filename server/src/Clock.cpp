/*
 * Supplies the current time as the system clock plus an offset that stays fixed once read.
 */
#include "Clock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace zorvi::server {
namespace {

std::int64_t readTestOffset()
{
#ifdef ZORVI_TEST_HOOKS
    const char* text = std::getenv("ZORVI_TEST_CLOCK_OFFSET_MS");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long long offset = std::strtoll(text, &end, 10);
    // strtoll reports overflow through errno, and leaves end at the first character it could not
    // use, as in "5s".
    if (errno != 0 || *end != '\0')
        throw std::runtime_error("ZORVI_TEST_CLOCK_OFFSET_MS must be a whole number of milliseconds");
    return offset;
#else
    return 0;
#endif
}

}  // namespace

std::int64_t testClockOffsetMs()
{
    // Read once, on the first call. If that throws, the static stays uninitialised and the next
    // call tries again.
    static const std::int64_t offset = readTestOffset();
    return offset;
}

std::int64_t nowMs()
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    return now + testClockOffsetMs();
}

}  // namespace zorvi::server
