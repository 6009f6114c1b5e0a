#pragma once

// gumbo spends most of its time on every single character of text. Runs of
// text that cannot change what the tree builder does (no markup, NUL or CR,
// not starting with whitespace; plain character references decoded) are
// therefore handed to it as one private-use character each and put back
// when serialising.
//
// Runs are only taken where the tokenizer is certainly in text: in the data
// state, in the contents of raw-text and RCDATA elements and in quoted
// attribute values. The first start tag after which that cannot be told
// from the markup alone (svg, math, select, frameset, plaintext, or an
// escape in script text) ends the condensing for the rest of the document.

#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

struct CondensedText {
    std::string text;                   // what the parser gets
    std::string storage;                // the runs' text, references decoded
    std::vector<std::string_view> runs; // marker number -> the text it stands for
};

enum class Condense {
    never,
    whenItPays, // when it saves a fifth of the input or more
    always,     // whenever there is a run to take (for tests)
};

// Fills `out` and returns true when the input is to be parsed condensed;
// false leaves it as it is (always when it could hold code points of the
// marker range).
bool condenseText(std::string_view source, CondensedText &out, Condense when = Condense::whenItPays);

// Markers are code points U+F0000 + n in planes 15 and 16 (4 bytes in UTF-8).
// Given the bytes at `p` (at least 4 readable or NUL-terminated), returns the
// run number of the marker that starts there, or -1.
inline long markerAt(const char *p) {
    const auto b0 = static_cast<unsigned char>(p[0]);
    if (b0 != 0xF3 && b0 != 0xF4)
        return -1;
    const auto b1 = static_cast<unsigned char>(p[1]);
    if (b0 == 0xF3 && b1 < 0xB0)
        return -1;
    const auto b2 = static_cast<unsigned char>(p[2]);
    const auto b3 = static_cast<unsigned char>(p[3]);
    const long cp = (long(b0 & 0x07) << 18) | (long(b1 & 0x3F) << 12) | (long(b2 & 0x3F) << 6) | long(b3 & 0x3F);
    return cp - 0xF0000;
}

} // namespace zorvi
