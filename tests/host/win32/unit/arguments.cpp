// The command line's conversion, compiled for Windows: what a real command
// line cannot carry (the longest argument and past it) is given directly.
#include "host/win32/Arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zorvi::host::commandLineArguments;
using zorvi::host::maxArgumentUnits;
using zorvi::host::utf8FromUtf16;

namespace {

// Two UTF-16 units but four UTF-8 bytes, which matters below because the limit counts units.
const std::wstring grinning = L"\xD83D\xDE00"; // U+1F600 as a surrogate pair
const std::string grinningUtf8 = "\xF0\x9F\x98\x80";

} // namespace

TEST(Win32Arguments, convertsEachTextToUtf8OrToEmpty) {
    struct Case {
        const char *name;
        std::wstring text;
        std::string utf8;
    };
    // The last four cases work around the limit. With two units fewer than the limit before it,
    // the pair just fits and the "yy" after it is dropped. With one unit fewer, the cut falls
    // inside the pair; its first half goes too and the text before it is kept. A lone surrogate
    // within the limit, by contrast, empties the whole text.
    const std::vector<Case> cases = {
        {"plain", L"lekce", "lekce"},
        {"czech", L"P\x0159\x00edli\x0161 \x017elu\x0165ou\x010dk\x00fd", "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD"},
        {"emoji", grinning, grinningUtf8},
        {"empty", L"", ""},
        {"lone high surrogate", L"a\xD83D" L"b", ""},
        {"lone low surrogate", L"\xDE00", ""},
        {"longest", std::wstring(maxArgumentUnits, L'x'), std::string(maxArgumentUnits, 'x')},
        {"cut after the longest", std::wstring(maxArgumentUnits + 5, L'x'), std::string(maxArgumentUnits, 'x')},
        {"pair ending at the cut", std::wstring(maxArgumentUnits - 2, L'x') + grinning + L"yy",
         std::string(maxArgumentUnits - 2, 'x') + grinningUtf8},
        {"pair split by the cut", std::wstring(maxArgumentUnits - 1, L'x') + grinning,
         std::string(maxArgumentUnits - 1, 'x')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8FromUtf16(c.text.c_str()), c.utf8) << c.name;
    // A null pointer counts as an empty text.
    EXPECT_EQ(utf8FromUtf16(nullptr), "");
}

TEST(Win32Arguments, splitsByTheSystemsRulesAndDropsTheProgramPath) {
    struct Case {
        const wchar_t *commandLine;
        std::vector<std::string> arguments;
    };
    // Quotes group words and vanish, "" stays as an empty argument, and \" inside quotes is a
    // literal quote. Backslashes not followed by a quote are ordinary characters, so both of them
    // in the fourth case survive. The program path is dropped even when it is quoted and contains
    // spaces.
    const std::vector<Case> cases = {
        {L"zorvi.exe", {}},
        {L"\"C:\\Program Files\\Zorvi\\zorvi.exe\" a", {"a"}},
        {L"zorvi.exe \"a b\" \"\" c", {"a b", "", "c"}},
        {L"zorvi.exe \"say \\\"hi\\\"\" back\\\\slash", {"say \"hi\"", "back\\\\slash"}},
        {L"zorvi.exe \x010d\x00e1p \xD83D\xDE00", {"\xC4\x8D\xC3\xA1p", grinningUtf8}},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> arguments = commandLineArguments(c.commandLine);
        EXPECT_EQ(arguments, c.arguments);
    }
}
