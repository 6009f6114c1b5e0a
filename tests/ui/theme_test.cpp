/*
 * Pins down how the text of a course colour is read, which fixed colours and sizes the dark and
 * the light theme have, and how two themes are mixed. The parsing runs as one parameterised test
 * per text, including texts that cannot be read and end in a fallback colour. The other tests
 * build both themes with zorviTheme() and compare their members with literal values, or with
 * schemeFromSeed() for the roles that come from the seed.
 */
#include "app/ui/Theme.h"

#include <gtest/gtest.h>

using namespace zorvi;

namespace {

struct HexCase {
    const char *text;
    // Written as 0xAARRGGBB, the layout that rgba() returns.
    QRgb expected;
};

class FromHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(FromHex, parsesCourseColourTexts) {
    const HexCase c = GetParam();
    EXPECT_EQ(_fromHex(QString::fromUtf8(c.text)).rgba(), c.expected) << c.text;
}

// Six digits become opaque, while eight digits start with the alpha, so "#802563eb" gives
// 0x802563EB. Texts that cannot be read give 0xFF8B7CF6, the same value as the theme's accent. A
// space at the end is tolerated, but spaces between the digits are not. The names come from the
// index because a test name may not hold characters such as "#".
INSTANTIATE_TEST_SUITE_P(
    Texts, FromHex,
    ::testing::Values(HexCase{"#2563eb", 0xFF2563EB}, HexCase{"2563eb", 0xFF2563EB}, HexCase{"#2563EB", 0xFF2563EB},
                      HexCase{"#802563eb", 0x802563EB}, HexCase{"#00ffffff", 0x00FFFFFF},
                      HexCase{"##25#63eb", 0xFF2563EB}, // every "#" goes
                      HexCase{"zzz", 0xFF8B7CF6}, HexCase{"#12345g", 0xFF8B7CF6}, HexCase{"#12 34 56", 0xFF8B7CF6},
                      HexCase{"#-12345", 0xFF8B7CF6}, HexCase{"#e34c26 ", 0xFFE34C26},
                      HexCase{"#123456789abcdef01", 0xFF8B7CF6}), // too long for 64 bits
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(Theme, fixedColoursDependOnBrightness) {
    struct Case {
        // A pointer to a member lets one row check the same role in both themes; the dark value
        // comes first.
        QColor Theme::*role;
        QRgb dark, light;
    };
    const Case cases[] = {
        {&Theme::background, 0xFF0C1220, 0xFFF5F7FB}, {&Theme::appBar, 0xFF10192B, 0xFFFFFFFF},
        {&Theme::appBarTitle, 0xFFFFFFFF, 0xFF15223D}, {&Theme::card, 0xFF142039, 0xFFFFFFFF},
        {&Theme::cardOutline, 0xFF25344E, 0xFFE3E9F2}, {&Theme::navBar, 0xFF10192B, 0xFFFFFFFF},
        {&Theme::navLabel, 0xFFE2E8F0, 0xFF1E293B},    {&Theme::rail, 0xFF10192B, 0xFFFFFFFF},
        {&Theme::railSelectedIcon, 0xFF60A5FA, 0xFF60A5FA}, {&Theme::inputFill, 0xFF1C2A43, 0xFFF4F7FD},
        {&Theme::accent, 0xFF8B7CF6, 0xFF8B7CF6},
    };
    const Theme dark = zorviTheme(true), light = zorviTheme(false);
    for (const Case &c : cases) {
        EXPECT_EQ((dark.*c.role).rgba(), c.dark);
        EXPECT_EQ((light.*c.role).rgba(), c.light);
    }
    // rgb() reports full alpha whatever the colour's own is, so the hue is compared here and the
    // translucency on the next line. The tolerance there allows for the rounding of the stored
    // alpha.
    EXPECT_EQ(dark.navIndicator.rgb(), 0xFF8B7CF6);
    EXPECT_NEAR(dark.navIndicator.alphaF(), 0.18, 0.01);
    EXPECT_EQ(light.railIndicator.rgb(), 0xFF1E40AF);
    EXPECT_NEAR(light.railIndicator.alphaF(), 0.24, 0.01);
    EXPECT_EQ(dark.cardRadius, 22);
    EXPECT_EQ(dark.inputRadius, 14);
    EXPECT_EQ(dark.navBarHeight, 70);
    EXPECT_EQ(dark.scheme.primary, schemeFromSeed(0xFF9277F6, true).primary);
    EXPECT_EQ(light.scheme.surface, schemeFromSeed(0xFF9277F6, false).surface);
}

TEST(Theme, mixingMovesEveryColourPartWay) {
    const Theme dark = zorviTheme(true), light = zorviTheme(false);
    // The third argument is the share of the second theme: 0.0 gives the first, 1.0 the second,
    // and 0.5 the middle.
    const Theme half = mixThemes(dark, light, 0.5);
    EXPECT_NEAR(half.background.redF(), (dark.background.redF() + light.background.redF()) / 2, 0.01);
    // The card's blue is 0x39 = 57 in the dark theme and 255 in the light one, so the middle is
    // 156 of 255, about 0.61.
    EXPECT_NEAR(half.card.blueF(), (dark.card.blueF() + light.card.blueF()) / 2, 0.01);
    // At both ends there is no tolerance: a finished mix has to be exactly the theme it arrives
    // at.
    EXPECT_EQ(mixThemes(dark, light, 1.0).background, light.background);
    EXPECT_EQ(mixThemes(dark, light, 0.0).text, dark.text);
}

} // namespace
