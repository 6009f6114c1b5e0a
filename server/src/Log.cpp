/*
 * Formats each message as one line with a UTC time in milliseconds and a level, then writes it to
 * standard error. The three public functions differ only in the level they hand to the shared
 * writer.
 */
#include "Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace zorvi::server::log {
namespace {

std::mutex mutex;

void write(const char* level, std::string_view line)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string text;
    text.reserve(line.size() + 48);
    text.append(stamp);
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03dZ ", static_cast<int>(millis));
    text.append(ms).append(level).append(" ").append(line).append("\n");
    // The text is complete before the lock is taken, so threads wait only for the output itself,
    // and lines from different threads do not mix.
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void info(std::string_view line) { write("info", line); }
void warning(std::string_view line) { write("WARNING", line); }
void error(std::string_view line) { write("ERROR", line); }

}  // namespace zorvi::server::log
