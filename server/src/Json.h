#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvi::server {

using Json = nlohmann::ordered_json;

// Deeper documents are refused before parsing: nothing the clients send nests
// more than a few levels, and deep nesting costs stack and time.
inline constexpr int kMaxJsonDepth = 64;

// What Json::parse(text, nullptr, false) gives (a discarded value when the
// text is not JSON), several times faster on long strings: documents made of
// objects, arrays, strings, whole numbers and literals are read here, anything
// else (fractions, exponents, a byte order mark, every error) by nlohmann.
Json parseJson(std::string_view text);

// Parses a request body that must be a JSON object; anything else (not JSON,
// invalid UTF-8, lone surrogates, too deep, not an object) is a bad request.
Json parseRequestObject(std::string_view body);

// The text of value.dump(), byte for byte, written a run of plain bytes at a
// time rather than a character at a time: stored states are mostly long strings.
std::string dumpJson(const Json& value);

// A member that is absent gives nullopt; present with another type is a bad request.
std::optional<std::string> stringMember(const Json& object, const char* name);

// A JSON number as a whole number of milliseconds (a fraction is cut toward zero);
// nullopt when it is not a number or lies outside the 64-bit range.
std::optional<std::int64_t> wholeNumber(const Json& value);

}  // namespace zorvi::server
