// zorvi-tool palette SEED: the light and dark colour schemes of a seed colour
// as one JSON line, for checking the theme against design tools.

#include "app/ui/Palette.h"
#include "tools/zorvi-tool/Command.h"

#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace zorvi::tool {

namespace {

// "0xAARRGGBB" or "#RRGGBB" (the latter opaque).
std::optional<QRgb> parseSeed(const QString &text) {
    // \\z, not $: a "$" also matches before a final line break.
    static const QRegularExpression argb(QStringLiteral("\\A0[xX]([0-9A-Fa-f]{8})\\z"));
    static const QRegularExpression rgb(QStringLiteral("\\A#([0-9A-Fa-f]{6})\\z"));
    if (const auto m = argb.match(text); m.hasMatch())
        return QRgb(m.captured(1).toUInt(nullptr, 16));
    if (const auto m = rgb.match(text); m.hasMatch())
        return QRgb(0xFF000000u | m.captured(1).toUInt(nullptr, 16));
    return std::nullopt;
}

std::string schemeJson(const ColorScheme &scheme) {
    std::string out = "{";
    bool first = true;
    for (const auto &[name, member] : colorSchemeRoles()) {
        char value[16];
        std::snprintf(value, sizeof value, "0x%08X", unsigned(scheme.*member));
        out += (first ? "\"" : ",\"") + std::string(name) + "\":\"" + value + "\"";
        first = false;
    }
    return out + "}";
}

int runPalette(const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zorvi-tool palette SEED   (SEED as 0xAARRGGBB or #RRGGBB)\n");
        return 1;
    }
    const auto seed = parseSeed(args.first());
    if (!seed) {
        std::fprintf(stderr, "palette: \"%s\" is not a colour; give 0xAARRGGBB or #RRGGBB\n",
                     args.first().toUtf8().constData());
        return 1;
    }
    // The scheme method works on opaque colours; the seed's alpha is ignored.
    const std::string line = "{\"light\":" + schemeJson(schemeFromSeed(*seed, false))
                             + ",\"dark\":" + schemeJson(schemeFromSeed(*seed, true)) + "}\n";
    std::fputs(line.c_str(), stdout);
    return 0;
}

const Registration registration{"palette", "prints the light and dark colour schemes of a seed colour as JSON",
                                &runPalette};

} // namespace

} // namespace zorvi::tool
