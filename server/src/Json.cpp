#include "Json.h"

#include "ApiError.h"

#include <cmath>
#include <cstring>

namespace zorvi::server {
namespace {

// Nesting depth of a JSON text, counted outside strings; stops at the limit.
// Strings are skipped a quote at a time: large states are mostly string text.
bool nestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                if (!quote)
                    return false;
                // A quote after an odd run of backslashes is part of the string.
                const char* run = quote;
                while (run > p && run[-1] == '\\')
                    --run;
                p = quote + 1;
                if ((quote - run) % 2 == 0)
                    break;
            }
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

}  // namespace

Json parseRequestObject(std::string_view body)
{
    if (nestsDeeperThan(body, kMaxJsonDepth))
        throw badRequest();
    Json value = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        throw badRequest();
    return value;
}

std::optional<std::string> stringMember(const Json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (!it->is_string())
        throw badRequest();
    return it->get<std::string>();
}

std::optional<std::int64_t> wholeNumber(const Json& value)
{
    // Checked before is_number_integer, which is true for unsigned values too.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // 2^63 is exactly representable; everything below it converts safely.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace zorvi::server
