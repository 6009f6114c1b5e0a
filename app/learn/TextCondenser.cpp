/*
 * Shortens HTML source before it is parsed: long runs of plain text are moved to a side buffer and
 * a four-byte private-use character, the marker, stands in their place. condenseText first refuses
 * a source that could itself produce a marker, then hands it to the scanner, which walks the bytes
 * in step with the HTML tokenizer's states. Tags, comments and anything doubtful stay as they are,
 * so the shortened text keeps the structure of the source. A marker's code point minus U+F0000 is
 * the index of its run, so the order of the runs must not change.
 */
#include "app/learn/TextCondenser.h"

#include <array>
#include <cstring>

namespace zorvi {

namespace {

// Highest run number. Markers go from U+F0000 to U+10FFFD, which gives 131070 numbers from 0; the
// two that fall on U+FFFFE and U+FFFFF are left empty.
constexpr long lastMarker = 0x10FFFD - 0xF0000;
// UTF-8 length of a marker. A run of this many source bytes or fewer gains nothing by being
// replaced.
constexpr size_t markerBytes = 4;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `lowerName` must already be lower case, since only the text is folded. `at` must not lie past
// the end of the text, or the unsigned subtraction wraps and the length test lets the reads go out
// of bounds.
bool equalsIgnoringCase(std::string_view text, size_t at, std::string_view lowerName) {
    if (text.size() - at < lowerName.size())
        return false;
    for (size_t i = 0; i < lowerName.size(); ++i)
        if (lower(text[at + i]) != lowerName[i])
            return false;
    return true;
}

// Length of the character at `at` when the tokenizer and tree builder pass it
// through untouched in text, else 0: not < & NUL CR, no other control, no
// noncharacter, valid UTF-8. `quote` ends attribute values.
size_t inertLength(std::string_view s, size_t at, char quote) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) {
        if (c == '<' || c == '&' || c == char(quote) || c == 0x7F)
            return 0;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\f')
            return 0;
        return 1;
    }
    // True when the byte `i` places on exists and is a continuation byte. It goes before byte(),
    // which does no bounds check, so a sequence cut off by the end of the input counts as not
    // inert.
    auto cont = [&](size_t i) {
        return at + i < s.size() && (static_cast<unsigned char>(s[at + i]) & 0xC0) == 0x80;
    };
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
    if (c >= 0xC2 && c <= 0xDF) {
        if (!cont(1) || (c == 0xC2 && byte(1) < 0xA0)) // C1 controls
            return 0;
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        const unsigned cp = ((c & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        // Refuses overlong forms (below U+0800), surrogates, the noncharacters U+FDD0 to U+FDEF,
        // and U+FFFE and U+FFFF.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || cp >= 0xFFFE)
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        const unsigned cp =
            ((c & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        // The mask finds the last two code points of each plane: U+1FFFE and U+1FFFF both give
        // 0xFFFE. The range test drops overlong forms and values past U+10FFFF, which a lead byte
        // of F4 could otherwise reach.
        if (cp < 0x10000 || cp > 0x10FFFF || (cp & 0xFFFE) == 0xFFFE)
            return 0;
        return 4;
    }
    return 0;
}

// ASCII characters that text passes through untouched (see inertLength).
constexpr auto asciiInert = [] {
    // Has 256 entries so that any byte is a valid index; bytes from 0x80 up stay false and go
    // through inertLength. Both quote characters are true here, so take() compares with the
    // closing quote itself.
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x7F; ++c)
        table[size_t(c)] = c != '<' && c != '&';
    table['\t'] = table['\n'] = table['\f'] = true;
    return table;
}();

// Scans the source once from front to back. Each reading method takes a position and returns the
// next one to read; skipped bytes need no copying, because the gap between two runs is copied in
// one piece when the later run is stored.
class Condenser {
public:
    Condenser(std::string_view source, CondensedText &out, Condense when) : s(source), out(out), when(when) {}

    // False when the document cannot be condensed at all.
    bool run() {
        out.text.clear();
        out.runs.clear();
        out.storage.clear();
        out.storage.reserve(s.size());
        out.text.reserve(s.size());
        size_t at = 0;
        // rawName chooses the reader: tag() sets it through startTag(), and raw() clears it at the
        // matching end tag.
        while (at < s.size() && !stopped)
            at = rawName.empty() ? data(at) : raw(at);
        // Copies what follows the last run, which is also how the unread rest gets through after
        // an early stop.
        out.text.append(s.substr(copied));
        if (spans.empty())
            return false;
        // Offsets turn into pointers only now that the storage has stopped growing; pointers taken
        // during the scan would dangle after a reallocation.
        out.runs.reserve(spans.size());
        for (const auto &[offset, length] : spans)
            out.runs.emplace_back(out.storage.data() + offset, length);
        // Unless told to condense always, asks for a result below about four fifths of the source.
        // For 1000 bytes, a text of 800 gives 800 + 200, not below 1000, so false; 799 gives 799 +
        // 199 = 998, so true. On false `out` is already filled, so the return value must be
        // checked.
        return when == Condense::always || out.text.size() + out.text.size() / 4 < s.size();
    }

private:
    std::string_view s;
    CondensedText &out;
    Condense when;
    // Never passes the position being read, as take() relies on it to work out the length of the
    // gap.
    size_t copied = 0;          // source bytes up to here are in out.text
    // The index of an entry is its marker's number, so an unused number needs an empty entry too.
    // Each entry is an offset and a length.
    std::vector<std::pair<size_t, size_t>> spans; // of the runs in out.storage
    std::string_view rawName;   // the raw-text element being read, if any
    bool rawHasReferences = false;
    bool stopped = false;       // the rest goes through unchanged

    // Takes the run of inert characters at `at`; returns where it ends. A run
    // never starts with whitespace: CR LF is one newline, and in several
    // insertion modes whitespace goes elsewhere than other text. With
    // `references`, plain ones (see decodeReference) become part of the run;
    // without, '&' is an ordinary character (raw text).
    size_t take(size_t at, char quote, bool references) {
        if (isSpace(s[at]))
            return at + 1;
        // Remembered so that a run given up later can be cut off the storage again.
        const size_t stored = out.storage.size();
        size_t end = at;
        size_t literal = at; // start of the bytes not yet stored
        const size_t n = s.size();
        while (end < n) {
            const auto c = static_cast<unsigned char>(s[end]);
            if (asciiInert[c] && c != static_cast<unsigned char>(quote)) {
                ++end;
                continue;
            }
            if (c == '&') {
                if (!references) {
                    ++end;
                    continue;
                }
                // Stores the literal bytes before the reference first, to keep the order. "Tom
                // &amp; Jerry" takes 15 source bytes and is stored as the 11 bytes "Tom & Jerry",
                // with one marker in the text.
                out.storage.append(s.data() + literal, end - literal);
                const size_t after = decodeReference(end);
                literal = after;
                // Not a plain reference: the run ends before the '&'. When the run began at that
                // '&', nothing was taken and the result equals `at`, by which data() knows to skip
                // the reference instead.
                if (after == end)
                    break;
                end = after;
                continue;
            }
            if (c < 0x80)
                break;
            const size_t length = inertLength(s, end, quote);
            if (!length)
                break;
            end += length;
        }
        out.storage.append(s.data() + literal, end - literal);
        // Counts source bytes, not stored ones: "&lt;" alone has four and stays in place, while
        // "&amp;" alone has five and is replaced although it stores a single byte.
        if (end - at <= markerBytes) {
            out.storage.resize(stored);
            return end;
        }
        long number = long(spans.size());
        // Noncharacters cannot be markers: leave their numbers empty.
        while (number <= lastMarker && ((0xF0000 + number) & 0xFFFE) == 0xFFFE) {
            spans.push_back({stored, 0});
            ++number;
        }
        // No number is left: the stored bytes are taken back and the run stays in the source.
        if (number > lastMarker) {
            out.storage.resize(stored);
            stopped = true;
            return at;
        }
        // Copies the untouched source between the previous run and this one, then writes the
        // marker in UTF-8. Number 0 is U+F0000, the bytes F3 B0 80 80.
        out.text.append(s.substr(copied, at - copied));
        const long cp = 0xF0000 + number;
        out.text.push_back(char(0xF0 | (cp >> 18)));
        out.text.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.text.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.text.push_back(char(0x80 | (cp & 0x3F)));
        spans.push_back({stored, out.storage.size() - stored});
        copied = end;
        return end;
    }

    // Appends what a plain reference at `at` ('&') stands for to the storage
    // and returns where it ends, or returns `at` when it is not one: a few
    // named ones and numeric ones of ordinary characters, all with ';'.
    size_t decodeReference(size_t at) {
        // The names include the ';' and are matched with their letter case, so "&amp" without it
        // and "&AMP;" are left for the parser. The replacements are UTF-8 bytes.
        static constexpr struct {
            std::string_view name;
            std::string_view text;
        } named[] = {{"amp;", "&"},     {"lt;", "<"},         {"gt;", ">"},         {"quot;", "\""},
                     {"apos;", "'"},    {"nbsp;", "\xC2\xA0"}, {"copy;", "\xC2\xA9"}, {"hellip;", "\xE2\x80\xA6"},
                     {"ndash;", "\xE2\x80\x93"}, {"mdash;", "\xE2\x80\x94"}};
        const std::string_view rest = s.substr(at + 1);
        if (!rest.empty() && rest[0] == '#') {
            size_t i = 1;
            const bool hex = i < rest.size() && (rest[i] == 'x' || rest[i] == 'X');
            if (hex)
                ++i;
            const size_t digits = i;
            unsigned long value = 0;
            // Seven digits hold any code point and cannot overflow even a 32-bit value. With an
            // eighth digit the loop stops before the ';', so the reference is left alone.
            for (; i < rest.size() && i - digits < 7; ++i) {
                const char c = lower(rest[i]);
                const int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (digit < 0)
                    break;
                value = value * (hex ? 16 : 10) + unsigned(digit);
            }
            if (i == digits || i >= rest.size() || rest[i] != ';')
                return at;
            // Leaves out whitespace and controls, the values 0x80 to 0x9F, which HTML maps to
            // other characters, surrogates and noncharacters. The upper bound stays below the
            // marker range.
            const bool ordinary = (value >= 0x21 && value <= 0x7E) || (value >= 0xA0 && value <= 0xD7FF) ||
                                  (value >= 0xE000 && value <= 0xFDCF) || (value >= 0xFDF0 && value <= 0xEFFFD);
            if (!ordinary || (value & 0xFFFE) == 0xFFFE)
                return at;
            appendUtf8(value);
            // `i` is the index of the ';' in `rest`, which begins one byte after `at`. For "&#65;"
            // it is 3, so the result is at + 5, just past the ';'.
            return at + 2 + i;
        }
        for (const auto &entry : named) {
            if (rest.substr(0, entry.name.size()) == entry.name) {
                out.storage.append(entry.text);
                return at + 1 + entry.name.size();
            }
        }
        return at;
    }

    void appendUtf8(unsigned long cp) {
        std::string &o = out.storage;
        if (cp < 0x80) {
            o.push_back(char(cp));
        } else if (cp < 0x800) {
            o.push_back(char(0xC0 | (cp >> 6)));
            o.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            o.push_back(char(0xE0 | (cp >> 12)));
            o.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            o.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            o.push_back(char(0xF0 | (cp >> 18)));
            o.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            o.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            o.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    // Skips a character reference, or what might start one, after '&'.
    size_t reference(size_t at) {
        // Passes over the whole name or number, known or not, so that no run begins in the middle
        // of it.
        size_t i = at + 1;
        if (i < s.size() && s[i] == '#') {
            ++i;
            if (i < s.size() && (s[i] == 'x' || s[i] == 'X'))
                ++i;
            while (i < s.size() && isAsciiAlnum(s[i]))
                ++i;
        } else {
            while (i < s.size() && isAsciiAlnum(s[i]))
                ++i;
        }
        if (i < s.size() && s[i] == ';')
            ++i;
        return i;
    }

    // Text between markup in the data state.
    size_t data(size_t at) {
        const char c = s[at];
        if (isSpace(c)) {
            // Whitespace stays in the source, and the run starts at the first character after it.
            // Spaces inside a run are taken along with it.
            while (++at < s.size() && isSpace(s[at])) {
            }
            return at;
        }
        if (c == '<')
            return markup(at);
        if (c == '&') {
            // A plain reference may open a run as well as continue one.
            if (at > 0 && s[at - 1] != '<') {
                const size_t end = take(at, 0, true);
                if (end > at)
                    return end;
            }
            return reference(at);
        }
        // Not at the very start, where a byte order mark is dropped.
        if (at > 0 && !isSpace(c) && s[at - 1] != '<' && inertLength(s, at, 0))
            return take(at, 0, true);
        return at + 1;
    }

    // Contents of script, style, textarea, title and the like up to their end tag.
    size_t raw(size_t at) {
        const char c = s[at];
        if (c == '<') {
            if (at + 1 < s.size() && s[at + 1] == '/' && equalsIgnoringCase(s, at + 2, rawName)) {
                const size_t after = at + 2 + rawName.size();
                // The name must end here: inside a script, "</scripts>" is still script text. A
                // run cannot swallow an end tag, because take() stops at each '<'.
                if (after >= s.size() || isSpace(s[after]) || s[after] == '/' || s[after] == '>') {
                    rawName = {};
                    return tag(at);
                }
            }
            if (rawName == "script" && s.substr(at, 4) == "<!--") {
                stopped = true; // escaped script text: its end is not simply the next end tag
                return at;
            }
            return at + 1;
        }
        if (c == '&' && rawHasReferences)
            return reference(at);
        if (!isSpace(c) && (at == 0 || s[at - 1] != '<') && inertLength(s, at, 0))
            return take(at, 0, rawHasReferences);
        return at + 1;
    }

    size_t markup(size_t at) {
        const size_t n = s.size();
        const char next = at + 1 < n ? s[at + 1] : '\0';
        if (isAsciiLetter(next) || (next == '/' && at + 2 < n && isAsciiLetter(s[at + 2])))
            return tag(at);
        if (next == '!') {
            if (s.substr(at + 2, 2) == "--") {
                // Ends at the first "-->" (counting the opening dashes, as
                // in "<!-->") or "--!>" after the opening.
                for (size_t i = at + 2; i + 2 < n; ++i) {
                    if (s[i] != '-' || s[i + 1] != '-')
                        continue;
                    if (s[i + 2] == '>')
                        return i + 3;
                    if (i >= at + 4 && s[i + 2] == '!' && i + 3 < n && s[i + 3] == '>')
                        return i + 4;
                }
                // A comment that is never closed reaches to the end of the input.
                return n;
            }
            // Covers doctypes as well as malformed declarations: both end at the first '>', even
            // one inside a quoted identifier.
            return bogus(at);
        }
        if (next == '?')
            return bogus(at);
        if (next == '/') {
            // "</>" yields nothing in HTML, while "</" before another character that is not a
            // letter starts a bogus comment.
            if (at + 2 < n && s[at + 2] == '>')
                return at + 3;
            return at + 2 >= n ? n : bogus(at);
        }
        // The character after it stays in the source as well: in "a <3456789" the '3' is left and
        // the run starts at '4'.
        return at + 1; // a lone '<' is text
    }

    size_t bogus(size_t at) {
        const size_t close = s.find('>', at);
        return close == std::string_view::npos ? s.size() : close + 1;
    }

    // A start or end tag from '<' to its '>', by the tokenizer's tag states.
    size_t tag(size_t at) {
        const size_t n = s.size();
        size_t i = at + 1;
        // Callers come here only when a letter or '/' follows the '<', so this read is within the
        // text.
        const bool end = s[i] == '/';
        if (end)
            ++i;
        const size_t nameStart = i;
        while (i < n && !isSpace(s[i]) && s[i] != '/' && s[i] != '>')
            ++i;
        const std::string_view name = s.substr(nameStart, i - nameStart);

        enum State { BeforeName, Name, AfterName, BeforeValue, Quoted, Unquoted, AfterQuoted, SelfClosing };
        State state = BeforeName;
        char quote = 0;
        size_t attributeStart = i; // the attribute being read: [attributeStart, attributeEnd)
        size_t attributeEnd = i;
        bool typeAttribute = false;
        bool closed = false;
        // Some cases change the state without moving `i`, so that the next state reads the same
        // character again.
        while (i < n && !closed) {
            const char c = s[i];
            switch (state) {
            case BeforeName:
                if (isSpace(c)) {
                    ++i;
                } else if (c == '/') {
                    state = SelfClosing;
                    ++i;
                } else if (c == '>') {
                    closed = true;
                    ++i;
                } else {
                    // Consumes the first character whatever it is, because a '=' in this place
                    // belongs to the name: in "<a =x=1>" the attribute is called "=x".
                    attributeStart = i;
                    state = Name;
                    ++i;
                }
                break;
            case Name:
                if (isSpace(c) || c == '/' || c == '>') {
                    // Fixed here and not moved by AfterName, so the spaces in `type = "hidden"` do
                    // not count as part of the name.
                    attributeEnd = i;
                    state = AfterName;
                } else if (c == '=') {
                    attributeEnd = i;
                    state = BeforeValue;
                    ++i;
                } else {
                    ++i;
                }
                break;
            case AfterName:
                if (isSpace(c)) {
                    ++i;
                } else if (c == '/') {
                    state = SelfClosing;
                    ++i;
                } else if (c == '=') {
                    state = BeforeValue;
                    ++i;
                } else if (c == '>') {
                    closed = true;
                    ++i;
                } else {
                    attributeStart = i;
                    state = Name;
                }
                break;
            case BeforeValue:
                if (isSpace(c)) {
                    ++i;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                    state = Quoted;
                    typeAttribute = attributeEnd - attributeStart == 4 && equalsIgnoringCase(s.substr(attributeStart, 4), 0, "type");
                    ++i;
                } else if (c == '>') {
                    closed = true;
                    ++i;
                } else {
                    // Unquoted values are passed over and never condensed. A '/' in one is part of
                    // the value, so "<a href=x/>" is not self-closing.
                    state = Unquoted;
                }
                break;
            case Quoted:
                if (c == quote) {
                    state = AfterQuoted;
                    ++i;
                } else if (c == '&') {
                    i = reference(i);
                } else if (!typeAttribute && inertLength(s, i, quote)) {
                    // input type=hidden decides where a table puts the input
                    i = take(i, quote, true);
                } else {
                    ++i;
                }
                break;
            case Unquoted:
                if (isSpace(c)) {
                    state = BeforeName;
                } else if (c == '>') {
                    closed = true;
                }
                ++i;
                break;
            case AfterQuoted:
                if (isSpace(c)) {
                    state = BeforeName;
                    ++i;
                } else if (c == '/') {
                    state = SelfClosing;
                    ++i;
                } else if (c == '>') {
                    closed = true;
                    ++i;
                } else {
                    // The next attribute follows without a space, as in a="1"b="2".
                    state = BeforeName;
                }
                break;
            case SelfClosing:
                if (c == '>') {
                    closed = true;
                    ++i;
                } else {
                    state = BeforeName;
                }
                break;
            }
        }
        if (!closed) {
            stopped = true; // a tag cut off by the end of the input
            return n;
        }
        // Also done for a tag written with a closing slash: in HTML "<script/>" still opens a
        // script.
        if (!end)
            startTag(name);
        return i;
    }

    void startTag(std::string_view name) {
        static constexpr std::string_view rawText[] = {"script", "style", "xmp", "iframe", "noembed", "noframes"};
        static constexpr std::string_view rcdata[] = {"title", "textarea"};
        // Inside these the parser follows other rules or, after plaintext, never leaves text, so
        // the scan stops instead of tracking them.
        static constexpr std::string_view unknowable[] = {"svg", "math", "select", "frameset", "plaintext", "template"};
        // Quick way out for other names: the shortest listed have three letters ("svg", "xmp"),
        // the longest nine ("plaintext"). A longer name added to the lists needs a new bound.
        if (name.size() < 3 || name.size() > 9)
            return;
        auto is = [&](std::string_view lowerName) {
            return name.size() == lowerName.size() && equalsIgnoringCase(name, 0, lowerName);
        };
        for (std::string_view n : unknowable)
            if (is(n))
                stopped = true;
        for (std::string_view n : rawText)
            if (is(n)) {
                // Points to the static list, not to the source, so it is in lower case, as the
                // comparisons in raw() need.
                rawName = n;
                rawHasReferences = false;
            }
        for (std::string_view n : rcdata)
            if (is(n)) {
                rawName = n;
                rawHasReferences = true;
            }
    }
};

// Whether the input can put a code point of the marker range into the tree:
// as itself or as a numeric character reference.
bool holdsMarkerRange(std::string_view s) {
    // F4 is the lead byte of U+100000 and above. In valid UTF-8 the byte occurs nowhere else.
    if (std::memchr(s.data(), 0xF4, s.size()))
        return true;
    for (const char *p = s.data(), *end = p + s.size(); (p = static_cast<const char *>(std::memchr(p, 0xF3, size_t(end - p))));) {
        // U+F0000 is F3 B0 80 80, so a second byte below B0 means a lower code point, which is
        // harmless.
        if (++p < end && static_cast<unsigned char>(*p) >= 0xB0)
            return true;
    }
    // Looks for references anywhere, even in scripts where they are not decoded, and needs no ';',
    // since the parser accepts numeric ones without it: "&#983040" is already U+F0000. A needless
    // hit only means that the source is not condensed.
    for (size_t at = s.find("&#"); at != std::string_view::npos; at = s.find("&#", at + 2)) {
        size_t i = at + 2;
        const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
        if (hex)
            ++i;
        unsigned long value = 0;
        for (; i < s.size(); ++i) {
            const char c = lower(s[i]);
            const int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + unsigned(digit);
            // Leaving the loop here also keeps a long row of digits from overflowing the value and
            // wrapping back into a harmless one.
            if (value > 0x10FFFF)
                break; // becomes U+FFFD
        }
        if (value >= 0xF0000 && value <= 0x10FFFF)
            return true;
    }
    return false;
}

} // namespace

// On true, `out` holds the shortened text and its runs. The early return leaves `out` untouched,
// with whatever it held before, so after false the caller has to use the source.
bool condenseText(std::string_view source, CondensedText &out, Condense when) {
    if (when == Condense::never || holdsMarkerRange(source))
        return false;
    return Condenser(source, out, when).run();
}

} // namespace zorvi
