#include "Json.h"

#include "ApiError.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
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

// 0: a byte a string holds as it is; 1: one written as an escape; 2: the
// first byte of a multi-byte UTF-8 sequence (or not UTF-8 at all).
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c)
        classes[c] = 1;
    classes['"'] = 1;
    classes['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c)
        classes[c] = 2;
    return classes;
}();

// The length of the well-formed UTF-8 sequence at p (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8Length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    const auto left = static_cast<std::size_t>(end - p);
    const auto cont = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < left && p[i] >= low && p[i] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        return cont(1, low, high) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, low, high) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// False when the text is not UTF-8 (the caller leaves that case to dump()).
bool appendString(std::string& out, std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    out += '"';
    while (p < end) {
        const auto* const run = p;
        while (p < end && kByteClass[*p] == 0)
            ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        if (kByteClass[*p] == 2) {
            const std::size_t n = utf8Length(p, end);
            if (n == 0)
                return false;
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", *p);
            out += escape;
        }
        }
        ++p;
    }
    out += '"';
    return true;
}

template <class Number>
void appendNumber(std::string& out, Number n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

bool append(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first)
                out += ',';
            first = false;
            if (!appendString(out, key))
                return false;
            out += ':';
            if (!append(out, member))
                return false;
        }
        out += '}';
        return true;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            if (!first)
                out += ',';
            first = false;
            if (!append(out, element))
                return false;
        }
        out += ']';
        return true;
    }
    case Json::value_t::string:
        return appendString(out, value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
        appendNumber(out, value.get<std::int64_t>());
        return true;
    case Json::value_t::number_unsigned:
        appendNumber(out, value.get<std::uint64_t>());
        return true;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return true;
    case Json::value_t::null:
        out += "null";
        return true;
    default:
        // Fractions (their shortest form), binary and discarded values as dump() writes them.
        out += value.dump();
        return true;
    }
}

}  // namespace

std::string dumpJson(const Json& value)
{
    std::string out;
    if (!append(out, value))
        return value.dump();  // throws, as it does for any text that is not UTF-8
    return out;
}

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
