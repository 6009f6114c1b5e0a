#pragma once
#include <cstddef>
#include <string>

namespace zorvi::server {

// The text without white space at either end.
std::string trimmed(const std::string& text);

// Characters (code points) of valid UTF-8, which the JSON parser guarantees.
std::size_t characters(const std::string& text);

}  // namespace zorvi::server
