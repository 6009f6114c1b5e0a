/*
 * Turns the command line's arguments from the locale's character encoding into UTF-8.
 * utf8Arguments looks the codeset up once and passes each argument through toUtf8, which either
 * just validates the bytes or converts them with iconv. Text that fails comes back as an empty
 * string, which a caller can't tell from an empty argument.
 */
#include "Arguments.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace zorvi::host {

namespace {

bool validUtf8(const std::string &s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        unsigned int cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // Left over here are stray continuation bytes (80 to BF), C0 and C1, which could only
            // begin overlong forms, and F5 upwards.
            return false;
        }
        // i + extra is the sequence's last byte, so a character cut off by the end is rejected
        // before s[i + k] is read.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with cp = 3 and gives (3 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // No overlong forms, no surrogates, nothing above U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool isUtf8Name(const char *codeset) { return !strcasecmp(codeset, "UTF-8") || !strcasecmp(codeset, "UTF8"); }

// The C locale's codeset. Its bytes above 127 are taken as UTF-8, as
// everything on a current Linux system writes them.
bool isAsciiName(const char *codeset) {
    return !strcasecmp(codeset, "ANSI_X3.4-1968") || !strcasecmp(codeset, "ASCII") ||
           !strcasecmp(codeset, "US-ASCII");
}

} // namespace

std::string toUtf8(const std::string &text, const char *codeset) {
    if (text.empty())
        return {};
    if (!codeset || !*codeset || isUtf8Name(codeset) || isAsciiName(codeset))
        return validUtf8(text) ? text : std::string();
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return validUtf8(text) ? text : std::string();
    std::string out(text.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    // The call without input writes out what the converter still holds back, so it has to come
    // before iconv_close.
    const bool ok = rc != size_t(-1) && iconv(cd, nullptr, nullptr, &dst, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<std::string> utf8Arguments(int argc, const char *const *argv) {
    std::vector<std::string> result;
    const char *codeset = nl_langinfo(CODESET);
    // The program name is skipped, and a failed argument keeps its place as an empty string:
    // argv[i] is always result[i - 1].
    for (int i = 1; i < argc; ++i)
        result.push_back(argv[i] ? toUtf8(argv[i], codeset) : std::string());
    return result;
}

} // namespace zorvi::host
