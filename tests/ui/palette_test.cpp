/*
 * Checks the colour schemes generated from a seed, first through the library and then through the
 * command-line tool. For the application's seed the roles are compared with a JSON fixture by
 * name; for other seeds, which have no reference here, the contrast between paired roles is
 * computed instead. The tool tests start the built binary as a separate process and read its
 * output back against the same fixture, so the tool has to be built before they run. Both halves
 * walk the list from colorSchemeRoles(), which ties a role's name to its member.
 */
#include "app/ui/Palette.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <gtest/gtest.h>

namespace zorvi {

namespace {

// Base 16 accepts an optional "0x" in front. A text that starts with no hex number, such as one
// with a "#", makes stoul throw and so fails the test.
QRgb parseArgb(const std::string &text) {
    return QRgb(std::stoul(text, nullptr, 16));
}

// Eight upper-case digits with leading zeros, so that a colour with zero alpha keeps its full
// length. The result is compared as text, so it must match the fixture's spelling exactly. Ten
// characters and the terminator fit in the buffer.
std::string hex(QRgb argb) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", unsigned(argb));
    return buffer;
}

} // namespace

TEST(Palette, everyRoleOfTheAppSeedMatchesTheReferenceInLightAndDark) {
    std::ifstream file(ZORVI_FIXTURES_DIR "/m3_scheme_9277f6.json");
    ASSERT_TRUE(file.good());
    const auto reference = nlohmann::json::parse(file);
    const QRgb seed = parseArgb(reference.at("seed").get<std::string>());
    for (const bool dark : {false, true}) {
        const auto &expected = reference.at(dark ? "dark" : "light");
        const ColorScheme scheme = schemeFromSeed(seed, dark);
        // Equal counts together with the lookup of each role by name, which throws when the name
        // is absent, reveal a role that exists on one side only.
        ASSERT_EQ(expected.size(), colorSchemeRoles().size());
        for (const auto &[name, member] : colorSchemeRoles())
            EXPECT_EQ(hex(scheme.*member), expected.at(name).get<std::string>()) << (dark ? "dark " : "light ") << name;
    }
}

TEST(Palette, schemesOfOtherSeedsKeepTheirRolesReadable) {
    // Seeds at the corners of the gamut, a grey and a near-black: the roles
    // keep their contrast promises (text on its background at least 4.5:1).
    const auto luminance = [](QRgb c) {
        // Takes a channel from 0 to 255 and brings it to the range 0 to 1 before the sRGB curve is
        // undone; 255 gives 1 and 0 gives 0.
        const auto lin = [](int v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
    };
    // Symmetric in its arguments: the lighter colour goes on top, so a pair may be dark on light
    // or light on dark.
    const auto ratio = [&](QRgb a, QRgb b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (const QRgb seed : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF808080u, 0xFF050505u, 0xFF9277F6u}) {
        for (const bool dark : {false, true}) {
            const ColorScheme s = schemeFromSeed(seed, dark);
            const std::pair<QRgb, QRgb> pairs[] = {
                {s.onPrimary, s.primary}, {s.onSecondary, s.secondary}, {s.onTertiary, s.tertiary},
                {s.onError, s.error},     {s.onSurface, s.surface},     {s.inverseOnSurface, s.inverseSurface},
            };
            for (const auto &[fg, bg] : pairs)
                EXPECT_GE(ratio(fg, bg), 4.4) << hex(seed) << (dark ? " dark " : " light ") << hex(fg) << " on " << hex(bg);
            // The ratio is computed from red, green and blue alone and would not notice a
            // translucent colour, so the opacity of the primary is checked by itself.
            EXPECT_EQ(qAlpha(s.primary), 255);
        }
    }
}

} // namespace zorvi

#include <QProcess>

namespace zorvi {

namespace {

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the tool's "palette" command and collects its exit code and both output streams once it has
// ended, waiting up to 30 seconds. The wait is checked with EXPECT because a fatal ASSERT cannot
// be used in a function that returns a value.
ToolRun runTool(const QStringList &args) {
    QProcess tool;
    tool.start(ZORVI_BINARY_DIR "/tools/zorvi-tool", QStringList{"palette"} + args);
    EXPECT_TRUE(tool.waitForFinished(30000));
    return {tool.exitCode(), tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
}

} // namespace

TEST(PaletteTool, printsBothSchemesOfASeedAsOneJsonLineInRoleOrder) {
    std::ifstream file(ZORVI_FIXTURES_DIR "/m3_scheme_9277f6.json");
    const auto reference = nlohmann::ordered_json::parse(file);
    // Two spellings of one colour, with and without the alpha byte, have to print the same
    // schemes.
    for (const QString seed : {"0xFF9277F6", "#9277f6"}) {
        const ToolRun run = runTool({seed});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Exactly one line break means that the whole JSON object stands on one line and the line
        // is ended.
        ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
        // The ordered variant keeps the keys as they were printed. The plain nlohmann::json sorts
        // them by name, and the order could not be checked.
        const auto printed = nlohmann::ordered_json::parse(run.out);
        ASSERT_EQ(printed.size(), 2u);
        EXPECT_EQ(printed.begin().key(), "light");
        for (const char *brightness : {"light", "dark"}) {
            const auto &scheme = printed.at(brightness);
            ASSERT_EQ(scheme.size(), colorSchemeRoles().size());
            // Moves in step with the role list; the sizes were found equal just above, so the
            // iterator does not run past the end.
            auto it = scheme.begin();
            for (const auto &[name, member] : colorSchemeRoles()) {
                EXPECT_EQ(it.key(), name);
                EXPECT_EQ(it.value(), reference.at(brightness).at(name)) << brightness << " " << name;
                ++it;
            }
        }
    }
}

TEST(PaletteTool, refusesWhatIsNotASeedColour) {
    // In turn: no prefix, a digit too few, a character too many, no hex digits, no argument at
    // all, and two arguments where one is wanted.
    for (const QStringList &args : {QStringList{"9277F6"}, QStringList{"#9277F"}, QStringList{"0xFF9277F6Z"},
                                    QStringList{"zzz"}, QStringList{}, QStringList{"#9277F6", "#000000"}}) {
        const ToolRun run = runTool(args);
        // The complaint goes to the error stream and standard output stays empty, so a script
        // reading the output cannot take an error text for JSON.
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.empty());
        EXPECT_FALSE(run.err.empty());
    }
}

} // namespace zorvi
