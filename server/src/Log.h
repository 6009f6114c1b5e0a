#pragma once
#include <string_view>

namespace zorvi::server::log {

// One line per call on standard error, with a UTC time stamp. Callers never
// pass passwords, tokens, codes or request bodies.
void info(std::string_view line);
void warning(std::string_view line);
void error(std::string_view line);

}  // namespace zorvi::server::log
