/*
 * Converts between JSON text and Json values, with hand-written fast paths for both directions and
 * nlohmann as the fallback whenever a fast path gives up. For a request body, the nesting scan
 * runs first, then CommonReader walks the text once by recursive descent, and a failure there
 * sends the whole text to Json::parse from the start. Writing mirrors this: append() builds the
 * output recursively, and false from any level makes dumpJson discard it and call dump(). Reader
 * and writer share the byte table and the UTF-8 check, so both copy plain runs whole and stop at
 * the same bytes. The last functions take typed values out of a parsed document.
 */
#include "Json.h"

#include "ApiError.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace zorvi::server {
namespace {

// Nesting depth of a JSON text, counted outside strings; stops at the limit.
// Strings are skipped a quote at a time: large states are mostly string text.
bool nestsDeeperThan(std::string_view text, int limit)
{
    // With a limit of 64, the 64th open bracket still passes and the 65th returns true. Bracket
    // kinds are not matched here, since a mismatch is a syntax error for the parser to find.
    int depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                // An unterminated string cannot open more brackets, so the parser is left to
                // reject it.
                if (!quote)
                    return false;
                // A quote after an odd run of backslashes is part of the string.
                const char* run = quote;
                // The run stops at p, which lies just after the last quote seen. For \" the run is
                // 1, odd, and the string goes on; for \\" it is 2, an escaped backslash, and the
                // quote closes the string.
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
    // Zero-filled, so a byte not set below is class 0. That includes 0x7F, which JSON allows
    // unescaped.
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
    // Reads p[0] unchecked, so the caller must have p < end.
    const unsigned char c = p[0];
    const auto left = static_cast<std::size_t>(end - p);
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // gives 0 instead of reading past it.
    const auto cont = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < left && p[i] >= low && p[i] <= high;
    };
    // Lead bytes start at C2 because C0 and C1 could only encode values below 0x80, which fit in
    // one byte.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After E0 a second byte below A0 would encode a value under 0x800, an overlong form.
        // After ED a second byte above 9F would be a surrogate: ED A0 80 is U+D800.
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        return cont(1, low, high) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 90 80 80 is U+10000, the first value that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last one allowed.
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, low, high) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// False when the text is not UTF-8 (the caller leaves that case to dump()).
bool appendString(std::string& out, std::string_view text)
{
    // Unsigned bytes matter here: as a signed char, a byte from 0x80 up would index the table with
    // a negative number.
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
            // Leaves out half written; each caller passes the false upward and dumpJson drops the
            // buffer.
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
    // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
    // room. It writes no terminator, which is why the end pointer sets the length.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// Appends the value in dump()'s compact form, calling itself for members and elements. False means
// a key or string was not UTF-8, and out then holds a useless fragment.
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

// The common documents' reader. Any doubt (an error, a fraction, a number out
// of range, deeper nesting than requests may have) gives up, and the caller
// leaves the text to nlohmann, whose verdict and value then stand.
class CommonReader {
public:
    explicit CommonReader(std::string_view text)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size())
    {
    }

    // Succeeds only when one value and optional white space fill the text; for "1 2" the 2 is left
    // over and the result is nullopt.
    std::optional<Json> document()
    {
        Json value;
        if (!read(value, 0))
            return std::nullopt;
        skipSpace();
        if (p_ != end_)
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool literal(std::string_view word)
    {
        // The length is compared first so that memcmp stays inside the text. What follows the word
        // is checked by whoever reads on: "truex" fails at the x.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // Picks the reader by the first byte after white space. depth is the number of containers
    // already open, so only objects and arrays add one. On false, out may already be changed,
    // which does no harm because the whole document is then dropped.
    bool read(Json& out, int depth)
    {
        skipSpace();
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            std::string text;
            if (!string(text))
                return false;
            out = std::move(text);
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = nullptr;
            return literal("null");
        default:
            return number(out);
        }
    }

    bool object(Json& out, int depth)
    {
        // Bounds the recursion through read(), and so the stack, even when parseJson is called
        // without the nesting scan.
        if (depth > kMaxJsonDepth)
            return false;
        ++p_;
        out = Json::object();
        skipSpace();
        // The empty object is handled before the loop because the loop demands a key on each turn.
        // That is also what makes {"a":1,} fail after its trailing comma.
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            skipSpace();
            std::string key;
            if (p_ == end_ || *p_ != '"' || !string(key))
                return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':')
                return false;
            ++p_;
            Json value;
            if (!read(value, depth))
                return false;
            // A repeated key keeps its first place and takes the last value, as in nlohmann.
            out[key] = std::move(value);
            skipSpace();
            if (p_ == end_)
                return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',')
                return false;
            ++p_;
        }
    }

    bool array(Json& out, int depth)
    {
        if (depth > kMaxJsonDepth)
            return false;
        ++p_;
        out = Json::array();
        // Elements are read straight into their slot in the array. The reference from emplace_back
        // stays valid, since reading a nested value changes only that slot and not this vector.
        auto& elements = out.get_ref<Json::array_t&>();
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            if (!read(elements.emplace_back(), depth))
                return false;
            skipSpace();
            if (p_ == end_)
                return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',')
                return false;
            ++p_;
        }
    }

    // A whole number: negative ones as signed, others as unsigned, like nlohmann.
    bool number(Json& out)
    {
        const unsigned char* const start = p_;
        if (p_ < end_ && *p_ == '-')
            ++p_;
        const unsigned char* const digits = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        // Rejects a missing digit, as in "-" or any unexpected first byte, and a leading zero such
        // as 01. A single 0 and -0 pass.
        if (p_ == digits || (*digits == '0' && p_ - digits > 1))
            return false;
        // Without this check 1.5 would be taken as 1, with the rest left over.
        if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E'))
            return false;
        const char* const first = reinterpret_cast<const char*>(start);
        const char* const last = reinterpret_cast<const char*>(p_);
        if (*start == '-') {
            std::int64_t n = 0;
            // Reports an error beyond the 64-bit range, such as -9223372036854775809, so the
            // number goes to nlohmann instead of wrapping.
            const auto [at, error] = std::from_chars(first, last, n);
            if (error != std::errc() || at != last)
                return false;
            out = n;
        } else {
            std::uint64_t n = 0;
            const auto [at, error] = std::from_chars(first, last, n);
            if (error != std::errc() || at != last)
                return false;
            out = n;
        }
        return true;
    }

    static int hexDigit(unsigned char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\\u", or -1.
    long hex4()
    {
        // Checks for the backslash and the u itself, so string() can call it again to learn
        // whether a second escape follows. p_ moves only on success, past all six characters.
        if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u')
            return -1;
        long value = 0;
        for (int i = 2; i < 6; ++i) {
            const int digit = hexDigit(p_[i]);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        p_ += 6;
        return value;
    }

    // Encodes one code point in one to four bytes; string() passes no surrogates and nothing above
    // 0x10FFFF. For 0x20AC the top four bits give E2, the middle six 82 and the low six AC.
    static void appendUtf8(std::string& out, long code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // At the opening quote; leaves p_ after the closing one.
    bool string(std::string& out)
    {
        ++p_;
        for (;;) {
            const unsigned char* const run = p_;
            while (p_ < end_ && kByteClass[*p_] == 0)
                ++p_;
            // Copies the plain run in one go; a quote, backslash, control character, byte from
            // 0x80 up or the end of the text stops it.
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
            if (p_ == end_)
                return false;
            const unsigned char c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c >= 0x80) {
                const std::size_t n = utf8Length(p_, end_);
                if (n == 0)
                    return false;
                out.append(reinterpret_cast<const char*>(p_), n);
                p_ += n;
                continue;
            }
            if (c != '\\' || end_ - p_ < 2)
                return false;  // a control character, or the text ends
            switch (p_[1]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                long code = hex4();
                // A low surrogate may only come second in a pair, so one met here has no partner.
                if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    const long low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                // hex4 has already moved p_ past the escape, so the two-byte step after the switch
                // must be skipped.
                continue;
            }
            default:
                return false;
            }
            p_ += 2;
        }
    }

    // The next unread byte. The text need not end in a zero byte, so p_ has to be compared with
    // end_ before it is read. The reader does not own the text, which must outlive it.
    const unsigned char* p_;
    const unsigned char* const end_;
};

}  // namespace

Json parseJson(std::string_view text)
{
    // A nullopt says only that the fast reader gave up, not that the text is wrong, so the verdict
    // comes from the second reading below.
    if (auto value = CommonReader(text).document())
        return std::move(*value);
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

std::string dumpJson(const Json& value)
{
    std::string out;
    if (!append(out, value))
        return value.dump();  // throws, as it does for any text that is not UTF-8
    return out;
}

Json parseRequestObject(std::string_view body)
{
    // Runs before either parser, so a body that is too deep costs one linear scan and builds no
    // values.
    if (nestsDeeperThan(body, kMaxJsonDepth))
        throw badRequest();
    Json value = parseJson(body);
    // Covers invalid JSON as well, because a discarded value is not an object.
    if (!value.is_object())
        throw badRequest();
    return value;
}

std::optional<std::string> stringMember(const Json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    // An explicit null counts as present, so {"name":null} is refused while {} gives nullopt.
    if (!it->is_string())
        throw badRequest();
    return it->get<std::string>();
}

std::optional<std::int64_t> wholeNumber(const Json& value)
{
    // Checked before is_number_integer, which is true for unsigned values too.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // Larger values would turn negative in the cast.
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // Truncation comes before the range test: 1500.9 becomes 1500 and -0.5 becomes 0. The
        // lower bound is inclusive because -2^63 itself fits, and isfinite is needed because NaN
        // passes both comparisons.
        const double d = std::trunc(value.get<double>());
        // 2^63 is exactly representable; everything below it converts safely.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace zorvi::server
