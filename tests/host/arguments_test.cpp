#include "host/linux/Arguments.h"

#include <gtest/gtest.h>

namespace {

TEST(HostArguments, convertFromTheLocalEncodingToUtf8) {
    struct Case {
        const char *codeset;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"UTF-8", "žluťoučký kůň 🐎", "žluťoučký kůň 🐎"},
        {"ISO-8859-2", "\xbe\x6c\x75\xbb", "žluť"},
        {"ISO-8859-1", "caf\xe9", "café"},
        {"CP1250", "P\xf8\xedli\x9a", "Příliš"},
        // The C locale: bytes above 127 are read as UTF-8.
        {"ANSI_X3.4-1968", "kůň", "kůň"},
        // What does not convert becomes an empty text.
        {"UTF-8", "\xff\xfe", ""},
        {"UTF-8", "a\xc0\xafz", ""},         // an overlong '/'
        {"UTF-8", "\xed\xa0\x80", ""},       // a lone surrogate
        {"UTF-8", "k\xc5", ""},              // cut short
        {"ANSI_X3.4-1968", "caf\xe9", ""},
        {"UTF-8", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zorvi::host::toUtf8(c.input, c.codeset), c.expected) << c.codeset << " " << c.input;
}

TEST(HostArguments, dropTheProgramPathAndKeepEmptyArguments) {
    const char *argv[] = {"/opt/zorvi/zorvi", "", "lekce", nullptr};
    EXPECT_EQ(zorvi::host::utf8Arguments(3, argv), (std::vector<std::string>{"", "lekce"}));
    EXPECT_TRUE(zorvi::host::utf8Arguments(1, argv).empty());
}

} // namespace
