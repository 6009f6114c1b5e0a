/*
 * Splits UTF-8 HTML into tokens and hands each to a sink as soon as it is complete. run() is one
 * loop over a state machine; its states gather text, tag, comment and doctype parts in member
 * buffers, and the emit methods turn those into tokens. Text is held back in m_text and goes out
 * ahead of the next token, so the sink sees everything in document order. Control also flows the
 * other way: the sink is asked whether it is in foreign content, and the raw text states are
 * entered from outside the loop, while a start tag is being processed.
 */
#include "app/learn/HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zorvi {

namespace {

// A reference name without its '&' and the one or two code points it stands for; second is 0 when
// there is just one.
struct NamedReference {
    std::string_view name;
    char32_t first;
    char32_t second;
};

// Must be sorted by the unsigned bytes of the names, with a shorter name before the longer ones it
// begins, since characterReference narrows it by binary search.
constexpr NamedReference namedReferences[] = {
#include "app/learn/HtmlEntityTable.inc"
};

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// A carriage return does not count as a space here, so line endings should already be plain
// newlines in the input.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAlpha(char c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through intact.
char lower(char c) { return isUpper(c) ? char(c + 32) : c; }

// Writes one code point in one to four bytes; U+20AC becomes E2 82 AC. Surrogates and values above
// U+10FFFF are not checked for here: characterReference replaces them beforehand.
void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Numeric references to C1 controls mean the windows-1252 characters.
char32_t c1Replacement(char32_t cp) {
    // Indexed from 0x80, so "&#128;" takes entry 0 and gives U+20AC. Entries equal to their own
    // code, such as 0x81, leave the character as it is.
    static constexpr char32_t table[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
    };
    return cp >= 0x80 && cp <= 0x9F ? table[cp - 0x80] : cp;
}

// The letters of the pattern must be given in upper case; its other characters have to match
// exactly. Input shorter than the pattern fails before any byte is read.
bool startsWithIgnoringCase(const char *p, const char *end, std::string_view upper) {
    if (size_t(end - p) < upper.size())
        return false;
    for (size_t i = 0; i < upper.size(); ++i)
        if ((isUpper(upper[i]) ? lower(p[i]) != lower(upper[i]) : p[i] != upper[i]))
            return false;
    return true;
}

} // namespace

// The set of names holds indices into m_pending and looks the text up on each use, so its entries
// stay good when m_attributeText grows and moves.
size_t HtmlTokenizer::NameHash::operator()(uint32_t index) const {
    return std::hash<std::string_view>()(self->pendingName(index));
}

bool HtmlTokenizer::NameEqual::operator()(uint32_t a, uint32_t b) const {
    return self->pendingName(a) == self->pendingName(b);
}

// Appends the range and lowers it in place, touching nothing that was in the buffer before. The
// string is rebuilt only when a NUL was seen, because its replacement is three bytes long.
void HtmlTokenizer::appendLowerName(std::string &out, const char *from, const char *to) {
    const size_t at = out.size();
    out.append(from, size_t(to - from));
    bool nul = false;
    for (char *p = out.data() + at, *end = out.data() + out.size(); p < end; ++p) {
        *p = lower(*p);
        nul = nul || *p == '\0';
    }
    if (!nul)
        return;
    // Rare: NUL stands for U+FFFD in names.
    std::string name = out.substr(at);
    out.resize(at);
    for (char c : name) {
        if (c == '\0')
            out.append(replacementCharacter);
        else
            out.push_back(c);
    }
}

// Hands over the gathered text as one token. The buffer is cleared after process returns, since
// the token is built on it; empty text yields no token.
void HtmlTokenizer::emitText() {
    if (m_text.empty())
        return;
    HtmlToken token;
    token.type = HtmlToken::Type::characters;
    token.data = m_text;
    m_sink.process(token);
    m_text.clear();
}

// Resets what the previous tag left behind. It runs for possible end tags in raw text as well, so
// it leaves m_lastStartTag alone: that is what such a tag is compared with.
void HtmlTokenizer::startTag(bool end) {
    m_endTag = end;
    m_selfClosing = false;
    m_tagName.clear();
    m_attributeText.clear();
    m_pending.clear();
    m_names.clear();
}

// Names and values lie back to back in m_attributeText, and offsets mark them. For "a=1 b" the
// buffer is "a1b": a has its name at 0 and value at 1, b starts at 2. A value has no end mark of
// its own, so the next attribute, or emitTag, closes it.
void HtmlTokenizer::startAttribute() {
    if (!m_pending.empty())
        m_pending.back().valueSize = uint32_t(m_attributeText.size() - m_pending.back().valueBegin);
    const auto at = uint32_t(m_attributeText.size());
    m_pending.push_back({at, 0, at, 0, false});
}

// Runs once the whole name is in the buffer: fixes its size, lets the value begin right behind it
// and marks the attribute if an earlier one has the same name. A duplicate stays in the list, so
// that its value has somewhere to go, and emitTag leaves it out.
void HtmlTokenizer::finishAttributeName() {
    PendingAttribute &attribute = m_pending.back();
    attribute.nameSize = uint32_t(m_attributeText.size() - attribute.nameBegin);
    attribute.valueBegin = uint32_t(m_attributeText.size());
    const auto index = uint32_t(m_pending.size() - 1);
    // A long list of attributes is checked through a hash set, so that one
    // tag with very many of them stays linear.
    constexpr size_t linearLimit = 16;
    if (index < linearLimit) {
        const std::string_view name = pendingName(index);
        for (uint32_t i = 0; i < index; ++i) {
            if (!m_pending[i].duplicate && pendingName(i) == name) {
                attribute.duplicate = true;
                return;
            }
        }
        return;
    }
    // Happens once per tag, at index 16: the first attribute is never a duplicate, so the set is
    // not empty afterwards. Only distinct names go in, and later ones are added by the insert
    // below.
    if (m_names.empty())
        for (uint32_t i = 0; i < index; ++i)
            if (!m_pending[i].duplicate)
                m_names.insert(i);
    if (!m_names.insert(index).second)
        m_pending[index].duplicate = true;
}

// Completes the current tag and passes it on. Attributes and the tag name are taken from the
// member buffers, which startTag clears when the next tag begins.
void HtmlTokenizer::emitTag() {
    emitText();
    if (!m_pending.empty())
        m_pending.back().valueSize = uint32_t(m_attributeText.size() - m_pending.back().valueBegin);
    m_attributes.clear();
    // Attributes of an end tag are parsed like others but not passed on. In a start tag the first
    // of several equal names wins: "a=1 a=2" gives a the value 1.
    if (!m_endTag) {
        for (const PendingAttribute &a : m_pending) {
            if (a.duplicate)
                continue;
            // Views are made only now, when the buffer has stopped growing; taken earlier, they
            // could dangle after a reallocation.
            const std::string_view text = m_attributeText;
            m_attributes.push_back({text.substr(a.nameBegin, a.nameSize), text.substr(a.valueBegin, a.valueSize)});
        }
    }
    HtmlToken token;
    token.type = m_endTag ? HtmlToken::Type::endTag : HtmlToken::Type::startTag;
    token.name = m_tagName;
    token.tag = htmlTagFor(m_tagName);
    // Remembered so that appropriateEndTag can tell which end tag closes a raw text element.
    if (!m_endTag)
        m_lastStartTag = token.tag;
    token.selfClosing = m_selfClosing;
    token.attributes = m_attributes;
    // Set before the sink sees the tag, so that a text state chosen during process is not
    // overwritten. For the same reason the callers in run() set no state after emitTag.
    m_state = State::data;
    m_sink.process(token);
}

// Unlike emitTag, this leaves m_state alone; callers that go on reading set the data state
// themselves.
void HtmlTokenizer::emitComment() {
    emitText();
    HtmlToken token;
    token.type = HtmlToken::Type::comment;
    token.data = m_comment;
    m_sink.process(token);
}

// Passes the presence flags beside the strings, so that an identifier given as "" can be told from
// one that was not given at all.
void HtmlTokenizer::emitDoctype() {
    emitText();
    HtmlToken token;
    token.type = HtmlToken::Type::doctype;
    token.name = m_doctypeName;
    token.hasName = m_hasDoctypeName;
    token.forceQuirks = m_forceQuirks;
    token.hasPublicId = m_hasPublicId;
    token.hasSystemId = m_hasSystemId;
    token.publicId = m_publicId;
    token.systemId = m_systemId;
    m_sink.process(token);
}

// Sends the remaining text before the final token. An unfinished tag is simply not emitted: input
// ending in "<div cla" adds nothing to the text.
void HtmlTokenizer::emitEndOfFile() {
    emitText();
    HtmlToken token;
    token.type = HtmlToken::Type::endOfFile;
    m_sink.process(token);
}

// Input that ends inside a doctype still yields the doctype, with whatever was read so far, but
// forces quirks.
void HtmlTokenizer::endInDoctype() {
    m_forceQuirks = true;
    emitDoctype();
    emitEndOfFile();
}

void HtmlTokenizer::endInComment() {
    emitComment();
    emitEndOfFile();
}

// Only known elements switch the tokenizer to their text states, so the tag
// of the last start tag is enough to tell its name.
bool HtmlTokenizer::appropriateEndTag() const {
    // The first test keeps an unknown last tag from matching anything, so raw text then runs on to
    // the end of the input.
    return m_lastStartTag != HtmlTag::unknown && m_tagName == htmlTagName(m_lastStartTag);
}

// Decodes one reference into out and moves m_p past what it used. When nothing matches, the '&' is
// written as it stands and reading goes on behind it. The attribute flag matters only for names
// written without a semicolon.
void HtmlTokenizer::characterReference(std::string &out, bool inAttribute) {
    // m_p is just past the '&'.
    if (m_p == m_end || !(isAlnum(*m_p) || *m_p == '#')) {
        out.push_back('&');
        return;
    }
    if (*m_p == '#') {
        const char *start = m_p;
        const char *p = m_p + 1;
        const bool hex = p < m_end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;
        const char *digits = p;
        char32_t value = 0;
        bool tooLarge = false;
        for (; p < m_end && (hex ? isHexDigit(*p) : isDigit(*p)); ++p) {
            const char c = *p;
            const unsigned digit = isDigit(c) ? unsigned(c - '0') : unsigned(lower(c) - 'a' + 10);
            // Adding stops once the value is out of range, so a long run of digits cannot wrap
            // around to a valid code point; the digits are still consumed.
            if (!tooLarge) {
                value = value * (hex ? 16 : 10) + digit;
                if (value > 0x10FFFF)
                    tooLarge = true;
            }
        }
        // No digits followed, so "&#x;" gives the literal "&#x" and leaves the semicolon to be
        // read as text.
        if (p == digits) {
            out.push_back('&');
            out.append(start, size_t(p - start));
            m_p = p;
            return;
        }
        // The semicolon is optional after a number: "&#65 " and "&#65;" both give an A.
        if (p < m_end && *p == ';')
            ++p;
        m_p = p;
        // Zero, surrogates and values above U+10FFFF are no characters to write, so they become
        // U+FFFD before the encoding step.
        if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            value = 0xFFFD;
        appendUtf8(out, c1Replacement(value));
        return;
    }
    // The references learners write most, without a search.
    static constexpr std::pair<std::string_view, std::string_view> common[] = {
        {"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"quot;", "\""}, {"nbsp;", "\xC2\xA0"}, {"copy;", "\xC2\xA9"},
    };
    // Each of these names ends in a semicolon, so the attribute exception further down cannot
    // apply to them. The size test keeps memcmp inside the input.
    for (const auto &[name, text] : common) {
        if (size_t(m_end - m_p) >= name.size() && std::memcmp(m_p, name.data(), name.size()) == 0) {
            out.append(text);
            m_p += name.size();
            return;
        }
    }
    // The longest name in the table that the input starts with; the names
    // of each first letter are found at once.
    static const auto byFirstLetter = [] {
        // Built once, on first use. Each pair is a half-open range of table indices, and an unused
        // first byte keeps 0,0. The 16-bit indices limit the table to 65535 entries.
        std::array<std::pair<uint16_t, uint16_t>, 256> ranges{};
        for (size_t i = 0; i < std::size(namedReferences); ++i) {
            auto &range = ranges[static_cast<unsigned char>(namedReferences[i].name[0])];
            if (range.first == range.second)
                range.first = uint16_t(i);
            range.second = uint16_t(i + 1);
        }
        return ranges;
    }();
    const auto [first, last] = byFirstLetter[static_cast<unsigned char>(*m_p)];
    size_t lo = first;
    size_t hi = last;
    size_t best = std::size(namedReferences);
    size_t bestLength = 0;
    // Each round keeps the names that agree with the input up to and including this byte. Names
    // that end earlier count as smaller, so lower_bound drops them from the front.
    for (size_t depth = 0; m_p + depth < m_end; ++depth) {
        const auto c = static_cast<unsigned char>(m_p[depth]);
        const NamedReference *first = namedReferences + lo;
        const NamedReference *last = namedReferences + hi;
        first = std::lower_bound(first, last, c, [depth](const NamedReference &r, unsigned char ch) {
            return r.name.size() <= depth || static_cast<unsigned char>(r.name[depth]) < ch;
        });
        last = std::upper_bound(first, last, c, [depth](unsigned char ch, const NamedReference &r) {
            return r.name.size() > depth && ch < static_cast<unsigned char>(r.name[depth]);
        });
        lo = size_t(first - namedReferences);
        hi = size_t(last - namedReferences);
        if (lo == hi)
            break;
        // A name that ends exactly here sorts ahead of its extensions, so it is at lo. The search
        // goes on for a longer one, and best falls back to the last full match: "&notit;" first
        // records "not".
        if (namedReferences[lo].name.size() == depth + 1) {
            best = lo;
            bestLength = depth + 1;
        }
    }
    if (best == std::size(namedReferences)) {
        // Not a reference: the '&' stays, the name is read as text.
        out.push_back('&');
        return;
    }
    const NamedReference &reference = namedReferences[best];
    const char *after = m_p + bestLength;
    if (inAttribute && reference.name.back() != ';' && after < m_end && (*after == '=' || isAlnum(*after))) {
        out.push_back('&');
        out.append(m_p, bestLength);
        m_p = after;
        return;
    }
    appendUtf8(out, reference.first);
    if (reference.second)
        appendUtf8(out, reference.second);
    m_p = after;
}

// Reads the whole input in one call and returns after the end-of-file token. A state that does not
// handle the end itself switches, without consuming, to one that does; this is why many tests of
// *m_p come with m_p < m_end.
void HtmlTokenizer::run() {
    m_p = m_input.data();
    m_end = m_p + m_input.size();
    // Reading a character: `c` is the current one, consumed; `reconsume`
    // steps back. At the end of the input states see `eof`.
    for (;;) {
        switch (m_state) {
        // Copies text up to the next '<' or '&' in one go. A NUL is passed through unchanged here,
        // unlike in the raw text states below.
        case State::data: {
            const char *start = m_p;
            while (m_p < m_end && *m_p != '<' && *m_p != '&')
                ++m_p;
            m_text.append(start, size_t(m_p - start));
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            if (*m_p++ == '&')
                characterReference(m_text, false);
            else
                m_state = State::tagOpen;
            break;
        }
        // The four kinds of raw text differ in what stops them: references are decoded in rcdata
        // alone, and plaintext knows no tags, so it lasts until the end of the input.
        case State::rcdata:
        case State::rawtext:
        case State::scriptData:
        case State::plaintext: {
            const bool references = m_state == State::rcdata;
            const bool tags = m_state != State::plaintext;
            const char *start = m_p;
            while (m_p < m_end && *m_p != '\0' && !(tags && *m_p == '<') && !(references && *m_p == '&'))
                ++m_p;
            m_text.append(start, size_t(m_p - start));
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            const char c = *m_p++;
            if (c == '\0')
                m_text.append(replacementCharacter);
            else if (c == '&')
                characterReference(m_text, false);
            else if (m_state == State::rcdata)
                m_state = State::rcdataLessThan;
            else if (m_state == State::rawtext)
                m_state = State::rawtextLessThan;
            else
                m_state = State::scriptDataLessThan;
            break;
        }
        // The '<' is already consumed but not yet in the text; it is added once it turns out not
        // to begin markup, as in "a < b".
        case State::tagOpen:
            if (m_p == m_end) {
                m_text.push_back('<');
                m_state = State::data; // which ends the input
                break;
            }
            if (*m_p == '!') {
                ++m_p;
                m_state = State::markupDeclarationOpen;
            } else if (*m_p == '/') {
                ++m_p;
                m_state = State::endTagOpen;
            } else if (isAlpha(*m_p)) {
                startTag(false);
                m_state = State::tagName;
            } else if (*m_p == '?') {
                // The '?' is not consumed, so it becomes part of the comment: "<?xml?>" gives a
                // comment with the text "?xml?".
                m_comment.clear();
                m_state = State::bogusComment;
            } else {
                m_text.push_back('<');
                m_state = State::data;
            }
            break;
        // Here "</>" vanishes without a token, and "</" before any other non-letter starts a bogus
        // comment.
        case State::endTagOpen:
            if (m_p == m_end) {
                m_text.append("</");
                m_state = State::data;
            } else if (isAlpha(*m_p)) {
                startTag(true);
                m_state = State::tagName;
            } else if (*m_p == '>') {
                ++m_p;
                m_state = State::data;
            } else {
                m_comment.clear();
                m_state = State::bogusComment;
            }
            break;
        // Everything up to a space, '/' or '>' belongs to the name, other punctuation included; a
        // NUL in it becomes U+FFFD.
        case State::tagName: {
            const char *start = m_p;
            while (m_p < m_end && !isSpace(*m_p) && *m_p != '/' && *m_p != '>')
                ++m_p;
            appendLowerName(m_tagName, start, m_p);
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            const char c = *m_p++;
            if (c == '/')
                m_state = State::selfClosingStartTag;
            else if (c == '>')
                emitTag();
            else
                m_state = State::beforeAttributeName;
            break;
        }
        // The '<' is held back while an end tag is still possible. m_buffer is cleared to collect
        // the letters as written, in case they turn out to be text.
        case State::rcdataLessThan:
        case State::rawtextLessThan:
            if (m_p < m_end && *m_p == '/') {
                ++m_p;
                m_buffer.clear();
                m_state = m_state == State::rcdataLessThan ? State::rcdataEndTagOpen : State::rawtextEndTagOpen;
            } else {
                m_text.push_back('<');
                m_state = m_state == State::rcdataLessThan ? State::rcdata : State::rawtext;
            }
            break;
        case State::scriptDataLessThan:
            if (m_p < m_end && *m_p == '/') {
                ++m_p;
                m_buffer.clear();
                m_state = State::scriptDataEndTagOpen;
            } else if (m_p < m_end && *m_p == '!') {
                ++m_p;
                m_text.append("<!");
                m_state = State::scriptDataEscapeStart;
            } else {
                m_text.push_back('<');
                m_state = State::scriptData;
            }
            break;
        // Four kinds of text share this code, and back names the state to return to if no end tag
        // follows. The letter is not consumed, so that the name state collects it.
        case State::rcdataEndTagOpen:
        case State::rawtextEndTagOpen:
        case State::scriptDataEndTagOpen:
        case State::scriptDataEscapedEndTagOpen: {
            const State back = m_state == State::rcdataEndTagOpen     ? State::rcdata
                               : m_state == State::rawtextEndTagOpen  ? State::rawtext
                               : m_state == State::scriptDataEndTagOpen ? State::scriptData
                                                                        : State::scriptDataEscaped;
            if (m_p < m_end && isAlpha(*m_p)) {
                startTag(true);
                m_state = back == State::rcdata       ? State::rcdataEndTagName
                          : back == State::rawtext    ? State::rawtextEndTagName
                          : back == State::scriptData ? State::scriptDataEndTagName
                                                      : State::scriptDataEscapedEndTagName;
            } else {
                m_text.append("</");
                m_state = back;
            }
            break;
        }
        case State::rcdataEndTagName:
        case State::rawtextEndTagName:
        case State::scriptDataEndTagName:
        case State::scriptDataEscapedEndTagName: {
            const State back = m_state == State::rcdataEndTagName     ? State::rcdata
                               : m_state == State::rawtextEndTagName  ? State::rawtext
                               : m_state == State::scriptDataEndTagName ? State::scriptData
                                                                        : State::scriptDataEscaped;
            // The name is kept twice: lowered in m_tagName for the comparison, and unchanged in
            // m_buffer for use as text.
            while (m_p < m_end && isAlpha(*m_p)) {
                m_tagName.push_back(lower(*m_p));
                m_buffer.push_back(*m_p);
                ++m_p;
            }
            // The name must match the open element and be followed by a space, '/' or '>'. In a
            // textarea, "</b>" fails the first test and "</textareax>" the comparison after
            // reading all its letters.
            if (m_p < m_end && appropriateEndTag()) {
                const char c = *m_p;
                if (isSpace(c)) {
                    ++m_p;
                    m_state = State::beforeAttributeName;
                    break;
                }
                if (c == '/') {
                    ++m_p;
                    m_state = State::selfClosingStartTag;
                    break;
                }
                if (c == '>') {
                    ++m_p;
                    emitTag();
                    break;
                }
            }
            // Not the closing tag after all: what was held back returns to the text with its
            // original case. The character behind it is not consumed and is read again by the text
            // state.
            m_text.append("</");
            m_text.append(m_buffer);
            m_state = back;
            break;
        }
        // Both dashes of "<!--" are needed to enter the escaped states. The second one leads
        // straight to the dash-dash state, so "<!-->" leaves them again at once.
        case State::scriptDataEscapeStart:
        case State::scriptDataEscapeStartDash:
            if (m_p < m_end && *m_p == '-') {
                ++m_p;
                m_text.push_back('-');
                m_state = m_state == State::scriptDataEscapeStart ? State::scriptDataEscapeStartDash
                                                                  : State::scriptDataEscapedDashDash;
            } else {
                m_state = State::scriptData;
            }
            break;
        // Inside "<!--" in a script, the dash states count how many dashes came just before, since
        // "-->" ends the escape. In the doubled states "</script>" does not end the script but
        // only leads back to the single escape.
        case State::scriptDataEscaped:
        case State::scriptDataEscapedDash:
        case State::scriptDataEscapedDashDash:
        case State::scriptDataDoubleEscaped:
        case State::scriptDataDoubleEscapedDash:
        case State::scriptDataDoubleEscapedDashDash: {
            // The escaped and double-escaped states differ only in where '<' leads.
            const bool doubled = m_state == State::scriptDataDoubleEscaped || m_state == State::scriptDataDoubleEscapedDash ||
                                 m_state == State::scriptDataDoubleEscapedDashDash;
            const State plain = doubled ? State::scriptDataDoubleEscaped : State::scriptDataEscaped;
            const State dash = doubled ? State::scriptDataDoubleEscapedDash : State::scriptDataEscapedDash;
            const State dashDash = doubled ? State::scriptDataDoubleEscapedDashDash : State::scriptDataEscapedDashDash;
            if (m_state == plain) {
                const char *start = m_p;
                while (m_p < m_end && *m_p != '-' && *m_p != '<' && *m_p != '\0')
                    ++m_p;
                m_text.append(start, size_t(m_p - start));
            }
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            const char c = *m_p++;
            if (c == '-') {
                m_text.push_back('-');
                // Further dashes stay in the dash-dash state, so "--->" ends the escape as well.
                m_state = m_state == plain ? dash : dashDash;
            } else if (c == '<') {
                // In the doubled states no tag can start, so the '<' is text at once; otherwise it
                // is held back until the next state has seen what follows.
                if (doubled)
                    m_text.push_back('<');
                m_state = doubled ? State::scriptDataDoubleEscapedLessThan : State::scriptDataEscapedLessThan;
            } else if (c == '>' && m_state == dashDash) {
                m_text.push_back('>');
                m_state = State::scriptData;
            } else {
                if (c == '\0')
                    m_text.append(replacementCharacter);
                else
                    m_text.push_back(c);
                m_state = plain;
            }
            break;
        }
        // A '/' may start the real end tag. A letter may start a nested "script"; it is not
        // consumed, so that the next state can collect it into m_buffer.
        case State::scriptDataEscapedLessThan:
            if (m_p < m_end && *m_p == '/') {
                ++m_p;
                m_buffer.clear();
                m_state = State::scriptDataEscapedEndTagOpen;
            } else if (m_p < m_end && isAlpha(*m_p)) {
                m_buffer.clear();
                m_text.push_back('<');
                m_state = State::scriptDataDoubleEscapeStart;
            } else {
                m_text.push_back('<');
                m_state = State::scriptDataEscaped;
            }
            break;
        // Collects a name and compares it with "script" once a space, '/' or '>' follows. The same
        // test enters the doubled state after '<' and leaves it after "</"; another name leaves
        // the level as it was. All characters go to the text either way.
        case State::scriptDataDoubleEscapeStart:
        case State::scriptDataDoubleEscapeEnd: {
            const bool start = m_state == State::scriptDataDoubleEscapeStart;
            if (m_p < m_end && (isSpace(*m_p) || *m_p == '/' || *m_p == '>')) {
                m_text.push_back(*m_p++);
                const bool script = m_buffer == "script";
                m_state = start ? (script ? State::scriptDataDoubleEscaped : State::scriptDataEscaped)
                                : (script ? State::scriptDataEscaped : State::scriptDataDoubleEscaped);
            } else if (m_p < m_end && isAlpha(*m_p)) {
                m_buffer.push_back(lower(*m_p));
                m_text.push_back(*m_p++);
            } else {
                m_state = start ? State::scriptDataEscaped : State::scriptDataDoubleEscaped;
            }
            break;
        }
        // The '<' is already in the text here, so only the '/' has to be added before the name is
        // collected.
        case State::scriptDataDoubleEscapedLessThan:
            if (m_p < m_end && *m_p == '/') {
                ++m_p;
                m_text.push_back('/');
                m_buffer.clear();
                m_state = State::scriptDataDoubleEscapeEnd;
            } else {
                m_state = State::scriptDataDoubleEscaped;
            }
            break;
        case State::beforeAttributeName:
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            // The character is left for afterAttributeName, which deals with '/', '>' and the end
            // of input in one place.
            if (m_p == m_end || *m_p == '/' || *m_p == '>') {
                m_state = State::afterAttributeName;
            } else if (*m_p == '=') {
                // A leading '=' counts as part of the name. It is added here because attributeName
                // stops at '=': "<p =x>" has one attribute named "=x".
                startAttribute();
                m_attributeText.push_back('=');
                ++m_p;
                m_state = State::attributeName;
            } else {
                startAttribute();
                m_state = State::attributeName;
            }
            break;
        // finishAttributeName must run before the state changes, since the value is appended right
        // behind the name. An attribute without '=' ends up with an empty value.
        case State::attributeName: {
            const char *start = m_p;
            while (m_p < m_end && !isSpace(*m_p) && *m_p != '/' && *m_p != '>' && *m_p != '=')
                ++m_p;
            appendLowerName(m_attributeText, start, m_p);
            finishAttributeName();
            if (m_p < m_end && *m_p == '=') {
                ++m_p;
                m_state = State::beforeAttributeValue;
            } else {
                m_state = State::afterAttributeName;
            }
            break;
        }
        // Allows spaces around the '=', as in "a = 1": the value then still goes to the last
        // attribute started. Any other character begins a new attribute.
        case State::afterAttributeName:
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            if (*m_p == '/') {
                ++m_p;
                m_state = State::selfClosingStartTag;
            } else if (*m_p == '=') {
                ++m_p;
                m_state = State::beforeAttributeValue;
            } else if (*m_p == '>') {
                ++m_p;
                emitTag();
            } else {
                startAttribute();
                m_state = State::attributeName;
            }
            break;
        case State::beforeAttributeValue:
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p < m_end && *m_p == '"') {
                ++m_p;
                m_state = State::attributeValueDoubleQuoted;
            } else if (m_p < m_end && *m_p == '\'') {
                ++m_p;
                m_state = State::attributeValueSingleQuoted;
            } else if (m_p < m_end && *m_p == '>') {
                ++m_p;
                emitTag();
            } else {
                m_state = State::attributeValueUnquoted;
            }
            break;
        // Both quote styles share this code; the state tells which quote ends the value. The other
        // quote, spaces and '>' are ordinary content.
        case State::attributeValueDoubleQuoted:
        case State::attributeValueSingleQuoted: {
            const char quote = m_state == State::attributeValueDoubleQuoted ? '"' : '\'';
            const char *start = m_p;
            while (m_p < m_end && *m_p != quote && *m_p != '&' && *m_p != '\0')
                ++m_p;
            m_attributeText.append(start, size_t(m_p - start));
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            const char c = *m_p++;
            if (c == quote)
                m_state = State::afterAttributeValueQuoted;
            else if (c == '&')
                characterReference(m_attributeText, true);
            else
                m_attributeText.append(replacementCharacter);
            break;
        }
        // A '/' is part of an unquoted value: in "<a href=x/>" the value is "x/" and the tag does
        // not count as self-closing.
        case State::attributeValueUnquoted: {
            const char *start = m_p;
            while (m_p < m_end && !isSpace(*m_p) && *m_p != '&' && *m_p != '>' && *m_p != '\0')
                ++m_p;
            m_attributeText.append(start, size_t(m_p - start));
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            const char c = *m_p++;
            if (isSpace(c))
                m_state = State::beforeAttributeName;
            else if (c == '&')
                characterReference(m_attributeText, true);
            else if (c == '>')
                emitTag();
            else
                m_attributeText.append(replacementCharacter);
            break;
        }
        case State::afterAttributeValueQuoted:
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            if (isSpace(*m_p)) {
                ++m_p;
                m_state = State::beforeAttributeName;
            } else if (*m_p == '/') {
                ++m_p;
                m_state = State::selfClosingStartTag;
            } else if (*m_p == '>') {
                ++m_p;
                emitTag();
            } else {
                // Consumes nothing, so the next attribute may follow the quote directly, as in
                // a="1"b="2".
                m_state = State::beforeAttributeName;
            }
            break;
        // A '/' that is not followed by '>' is skipped, and attributes go on: "<p/a>" is a p with
        // the attribute a.
        case State::selfClosingStartTag:
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            if (*m_p == '>') {
                ++m_p;
                m_selfClosing = true;
                emitTag();
            } else {
                m_state = State::beforeAttributeName;
            }
            break;
        // Ends at the first '>', whatever comes before it; dashes have no meaning here. A NUL adds
        // U+FFFD and stays in this state.
        case State::bogusComment: {
            const char *start = m_p;
            while (m_p < m_end && *m_p != '>' && *m_p != '\0')
                ++m_p;
            m_comment.append(start, size_t(m_p - start));
            if (m_p == m_end) {
                endInComment();
                return;
            }
            if (*m_p++ == '>') {
                emitComment();
                m_state = State::data;
            } else {
                m_comment.append(replacementCharacter);
            }
            break;
        }
        case State::markupDeclarationOpen:
            // Cleared here for real and bogus comments alike, as the comment states below only
            // append.
            m_comment.clear();
            if (m_end - m_p >= 2 && m_p[0] == '-' && m_p[1] == '-') {
                m_p += 2;
                m_state = State::commentStart;
            } else if (startsWithIgnoringCase(m_p, m_end, "DOCTYPE")) {
                m_p += 7;
                m_state = State::doctype;
            } else if (size_t(m_end - m_p) >= 7 && std::memcmp(m_p, "[CDATA[", 7) == 0) {
                m_p += 7;
                // Whether this is CDATA depends on where the sink stands in the tree, and it has
                // already processed every tag before this point. In HTML content the same
                // characters become a comment beginning with "[CDATA[".
                if (m_sink.inForeignContent()) {
                    emitText();
                    m_state = State::cdataSection;
                } else {
                    m_comment = "[CDATA[";
                    m_state = State::bogusComment;
                }
            } else {
                // Nothing is consumed, so "<!x>" gives a comment with the text "x".
                m_state = State::bogusComment;
            }
            break;
        // Short forms end at once: "<!-->" and "<!--->" are both empty comments.
        case State::commentStart:
            if (m_p < m_end && *m_p == '-') {
                ++m_p;
                m_state = State::commentStartDash;
            } else if (m_p < m_end && *m_p == '>') {
                ++m_p;
                emitComment();
                m_state = State::data;
            } else {
                m_state = State::comment;
            }
            break;
        case State::commentStartDash:
            if (m_p == m_end) {
                endInComment();
                return;
            }
            if (*m_p == '-') {
                ++m_p;
                m_state = State::commentEnd;
            } else if (*m_p == '>') {
                ++m_p;
                emitComment();
                m_state = State::data;
            } else {
                // The dash consumed before was content after all: "<!---x-->" has the text "-x".
                m_comment.push_back('-');
                m_state = State::comment;
            }
            break;
        // Dashes are not added to the text when read, because they may belong to the end; the
        // later states put them back if they do not.
        case State::comment: {
            const char *start = m_p;
            while (m_p < m_end && *m_p != '<' && *m_p != '-' && *m_p != '\0')
                ++m_p;
            m_comment.append(start, size_t(m_p - start));
            if (m_p == m_end) {
                endInComment();
                return;
            }
            const char c = *m_p++;
            if (c == '<') {
                m_comment.push_back('<');
                m_state = State::commentLessThan;
            } else if (c == '-') {
                m_state = State::commentEndDash;
            } else {
                m_comment.append(replacementCharacter);
            }
            break;
        }
        // These states follow a possible nested "<!--" inside a comment. The '<' and '!' are kept
        // as text, and repeated '<' characters stay in this state.
        case State::commentLessThan:
            if (m_p < m_end && *m_p == '!') {
                ++m_p;
                m_comment.push_back('!');
                m_state = State::commentLessThanBang;
            } else if (m_p < m_end && *m_p == '<') {
                ++m_p;
                m_comment.push_back('<');
            } else {
                m_state = State::comment;
            }
            break;
        case State::commentLessThanBang:
            if (m_p < m_end && *m_p == '-') {
                ++m_p;
                m_state = State::commentLessThanBangDash;
            } else {
                m_state = State::comment;
            }
            break;
        case State::commentLessThanBangDash:
            if (m_p < m_end && *m_p == '-') {
                ++m_p;
                m_state = State::commentLessThanBangDashDash;
            } else {
                // One dash has been consumed but not added; commentEndDash puts it back if no
                // second one follows.
                m_state = State::commentEndDash;
            }
            break;
        // Consumes nothing and joins the normal end: in "<!--a<!-- b-->" commentEnd sees the
        // space, restores the "--", and the text becomes "a<!-- b".
        case State::commentLessThanBangDashDash:
            m_state = State::commentEnd;
            break;
        // Exactly one dash is held back here. At the end of the input it is dropped rather than
        // added to the comment.
        case State::commentEndDash:
            if (m_p == m_end) {
                endInComment();
                return;
            }
            if (*m_p == '-') {
                ++m_p;
                m_state = State::commentEnd;
            } else {
                m_comment.push_back('-');
                m_state = State::comment;
            }
            break;
        case State::commentEnd:
            if (m_p == m_end) {
                endInComment();
                return;
            }
            if (*m_p == '>') {
                ++m_p;
                emitComment();
                m_state = State::data;
            } else if (*m_p == '!') {
                ++m_p;
                m_state = State::commentEndBang;
            } else if (*m_p == '-') {
                // Of three or more dashes the last two count as the end, so each further one adds
                // a dash to the text: "<!--a--->" gives "a-".
                ++m_p;
                m_comment.push_back('-');
            } else {
                m_comment.append("--");
                m_state = State::comment;
            }
            break;
        // "--!>" ends a comment too. Otherwise the three held characters go back to the text, and
        // a dash right behind them may begin a new ending.
        case State::commentEndBang:
            if (m_p == m_end) {
                endInComment();
                return;
            }
            if (*m_p == '-') {
                ++m_p;
                m_comment.append("--!");
                m_state = State::commentEndDash;
            } else if (*m_p == '>') {
                ++m_p;
                emitComment();
                m_state = State::data;
            } else {
                m_comment.append("--!");
                m_state = State::comment;
            }
            break;
        case State::doctype:
            // The doctype fields are reset here, once per doctype; the states that follow only
            // append to them or set flags.
            m_doctypeName.clear();
            m_publicId.clear();
            m_systemId.clear();
            m_forceQuirks = m_hasDoctypeName = m_hasPublicId = m_hasSystemId = false;
            if (m_p == m_end) {
                endInDoctype();
                return;
            }
            // The space is optional, so "<!DOCTYPEhtml>" reads the same as the usual form.
            if (isSpace(*m_p))
                ++m_p;
            m_state = State::beforeDoctypeName;
            break;
        case State::beforeDoctypeName:
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p == m_end) {
                endInDoctype();
                return;
            }
            if (*m_p == '>') {
                ++m_p;
                // A doctype without a name is emitted with hasName false and forces quirks.
                m_forceQuirks = true;
                emitDoctype();
                m_state = State::data;
            } else {
                m_hasDoctypeName = true;
                m_state = State::doctypeName;
            }
            break;
        // The name is lowered, so "HTML" arrives at the sink as "html". Reaching the '>' directly
        // is the normal short form and leaves quirks unforced.
        case State::doctypeName: {
            const char *start = m_p;
            while (m_p < m_end && !isSpace(*m_p) && *m_p != '>')
                ++m_p;
            appendLowerName(m_doctypeName, start, m_p);
            if (m_p == m_end) {
                endInDoctype();
                return;
            }
            if (*m_p++ == '>') {
                emitDoctype();
                m_state = State::data;
            } else {
                m_state = State::afterDoctypeName;
            }
            break;
        }
        // After the name just the two keywords, in any case, are accepted; anything else makes the
        // doctype bogus and forces quirks.
        case State::afterDoctypeName:
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p == m_end) {
                endInDoctype();
                return;
            }
            if (*m_p == '>') {
                ++m_p;
                emitDoctype();
                m_state = State::data;
            } else if (startsWithIgnoringCase(m_p, m_end, "PUBLIC")) {
                m_p += 6;
                m_state = State::afterDoctypePublicKeyword;
            } else if (startsWithIgnoringCase(m_p, m_end, "SYSTEM")) {
                m_p += 6;
                m_state = State::afterDoctypeSystemKeyword;
            } else {
                m_forceQuirks = true;
                m_state = State::bogusDoctype;
            }
            break;
        // Public and system identifiers share this code. The keyword states take one space and
        // hand over to the states that skip the rest; a quote directly behind the keyword is
        // accepted as well.
        case State::afterDoctypePublicKeyword:
        case State::beforeDoctypePublicId:
        case State::afterDoctypeSystemKeyword:
        case State::beforeDoctypeSystemId: {
            const bool isPublic =
                m_state == State::afterDoctypePublicKeyword || m_state == State::beforeDoctypePublicId;
            if (m_state == State::afterDoctypePublicKeyword || m_state == State::afterDoctypeSystemKeyword) {
                if (m_p < m_end && isSpace(*m_p)) {
                    ++m_p;
                    m_state = isPublic ? State::beforeDoctypePublicId : State::beforeDoctypeSystemId;
                    break;
                }
            } else {
                while (m_p < m_end && isSpace(*m_p))
                    ++m_p;
            }
            if (m_p == m_end) {
                endInDoctype();
                return;
            }
            const char c = *m_p;
            if (c == '"' || c == '\'') {
                ++m_p;
                if (isPublic) {
                    // Set on the opening quote, so that an empty identifier still counts as
                    // present.
                    m_hasPublicId = true;
                    m_state = c == '"' ? State::doctypePublicIdDoubleQuoted : State::doctypePublicIdSingleQuoted;
                } else {
                    m_hasSystemId = true;
                    m_state = c == '"' ? State::doctypeSystemIdDoubleQuoted : State::doctypeSystemIdSingleQuoted;
                }
            } else if (c == '>') {
                ++m_p;
                m_forceQuirks = true;
                emitDoctype();
                m_state = State::data;
            } else {
                m_forceQuirks = true;
                m_state = State::bogusDoctype;
            }
            break;
        }
        // Collects either identifier as written, with case kept. The quote must match the opening
        // one, but a '>' ends the whole doctype early and forces quirks.
        case State::doctypePublicIdDoubleQuoted:
        case State::doctypePublicIdSingleQuoted:
        case State::doctypeSystemIdDoubleQuoted:
        case State::doctypeSystemIdSingleQuoted: {
            const bool isPublic =
                m_state == State::doctypePublicIdDoubleQuoted || m_state == State::doctypePublicIdSingleQuoted;
            const char quote =
                m_state == State::doctypePublicIdDoubleQuoted || m_state == State::doctypeSystemIdDoubleQuoted ? '"'
                                                                                                               : '\'';
            std::string &id = isPublic ? m_publicId : m_systemId;
            const char *start = m_p;
            while (m_p < m_end && *m_p != quote && *m_p != '>' && *m_p != '\0')
                ++m_p;
            id.append(start, size_t(m_p - start));
            if (m_p == m_end) {
                endInDoctype();
                return;
            }
            const char c = *m_p++;
            if (c == quote) {
                m_state = isPublic ? State::afterDoctypePublicId : State::afterDoctypeSystemId;
            } else if (c == '>') {
                m_forceQuirks = true;
                emitDoctype();
                m_state = State::data;
            } else {
                id.append(replacementCharacter);
            }
            break;
        }
        // A system identifier may follow the public one, even without a space between them. Ending
        // here with the public one alone does not force quirks in the tokenizer.
        case State::afterDoctypePublicId:
        case State::betweenDoctypePublicAndSystemIds: {
            if (m_state == State::afterDoctypePublicId) {
                if (m_p < m_end && isSpace(*m_p)) {
                    ++m_p;
                    m_state = State::betweenDoctypePublicAndSystemIds;
                    break;
                }
            } else {
                while (m_p < m_end && isSpace(*m_p))
                    ++m_p;
            }
            if (m_p == m_end) {
                endInDoctype();
                return;
            }
            const char c = *m_p;
            if (c == '>') {
                ++m_p;
                emitDoctype();
                m_state = State::data;
            } else if (c == '"' || c == '\'') {
                ++m_p;
                m_hasSystemId = true;
                m_state = c == '"' ? State::doctypeSystemIdDoubleQuoted : State::doctypeSystemIdSingleQuoted;
            } else {
                m_forceQuirks = true;
                m_state = State::bogusDoctype;
            }
            break;
        }
        // Extra characters behind a system identifier are skipped by bogusDoctype, and the
        // force-quirks flag stays as it was.
        case State::afterDoctypeSystemId:
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p == m_end) {
                endInDoctype();
                return;
            }
            if (*m_p == '>') {
                ++m_p;
                emitDoctype();
                m_state = State::data;
            } else {
                m_state = State::bogusDoctype; // not forcing quirks
            }
            break;
        case State::bogusDoctype:
            while (m_p < m_end && *m_p != '>')
                ++m_p;
            // Emitted before the check for the end, as both ways out need the token. Its fields
            // keep what was read before the doctype went wrong.
            emitDoctype();
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            ++m_p;
            m_state = State::data;
            break;
        // Everything up to "]]>" is plain text: '<' and '&' have no meaning here, and a NUL is
        // kept unchanged.
        case State::cdataSection: {
            const char *start = m_p;
            while (m_p < m_end && *m_p != ']')
                ++m_p;
            m_text.append(start, size_t(m_p - start));
            if (m_p == m_end) {
                emitEndOfFile();
                return;
            }
            ++m_p;
            m_state = State::cdataSectionBracket;
            break;
        }
        case State::cdataSectionBracket:
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                m_state = State::cdataSectionEnd;
            } else {
                // The held bracket returns to the text, and the current character is read again by
                // cdataSection, which also deals with the end of the input.
                m_text.push_back(']');
                m_state = State::cdataSection;
            }
            break;
        // Two brackets are held back. A third one pushes the oldest into the text and keeps two,
        // so "a]]]>" gives "a]".
        case State::cdataSectionEnd:
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                m_text.push_back(']');
            } else if (m_p < m_end && *m_p == '>') {
                ++m_p;
                m_state = State::data;
            } else {
                m_text.append("]]");
                m_state = State::cdataSection;
            }
            break;
        }
    }
}

} // namespace zorvi
