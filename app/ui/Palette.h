/*
 * Gives a Material colour scheme as plain ARGB values and a table for walking over them.
 * schemeFromSeed turns one seed colour and a brightness flag into a filled ColorScheme, whose
 * fields can be read directly. colorSchemeRoles() pairs each role's name with a pointer to its
 * member, so code can visit the roles in a loop; mixThemes in Theme.cpp blends two schemes that
 * way. The struct and the table must stay in step, or a loop over the table misses a role.
 */
#pragma once

// Colour schemes generated from one seed colour by the Material Design 3
// tonal-palette method (CAM16 / HCT colour science, tonal-spot scheme).
// No widget header here: this is logic, used by the theme and by zorvi-tool.

#include <QRgb>
#include <array>
#include <utility>

namespace zorvi {

// Values are 0xAARRGGBB. Each role starts at 0, which is fully transparent black, so a scheme that
// was not filled has no visible colour. A new role needs a member here and an entry in
// colorSchemeRoles().
struct ColorScheme {
    QRgb primary = 0;
    QRgb onPrimary = 0;
    QRgb primaryContainer = 0;
    QRgb onPrimaryContainer = 0;
    QRgb secondary = 0;
    QRgb onSecondary = 0;
    QRgb secondaryContainer = 0;
    QRgb onSecondaryContainer = 0;
    QRgb tertiary = 0;
    QRgb onTertiary = 0;
    QRgb tertiaryContainer = 0;
    QRgb onTertiaryContainer = 0;
    QRgb error = 0;
    QRgb onError = 0;
    QRgb errorContainer = 0;
    QRgb onErrorContainer = 0;
    QRgb surface = 0;
    QRgb onSurface = 0;
    QRgb surfaceVariant = 0;
    QRgb onSurfaceVariant = 0;
    QRgb outline = 0;
    QRgb outlineVariant = 0;
    QRgb shadow = 0;
    QRgb scrim = 0;
    QRgb inverseSurface = 0;
    QRgb inverseOnSurface = 0;
    QRgb inversePrimary = 0;
    QRgb surfaceTint = 0;
    QRgb surfaceContainerLowest = 0;
    QRgb surfaceContainerLow = 0;
    QRgb surfaceContainer = 0;
    QRgb surfaceContainerHigh = 0;
    QRgb surfaceContainerHighest = 0;
    QRgb surfaceDim = 0;
    QRgb surfaceBright = 0;
};

// The role names in their canonical order, with the member each one fills.
inline const auto &colorSchemeRoles() {
    // The size is written out by hand. One entry too many fails to compile, but one too few leaves
    // a last pair with a null name and a null member pointer, which mixThemes would then
    // dereference; change the 35 together with the list.
    static const std::array<std::pair<const char *, QRgb ColorScheme::*>, 35> roles{{
        {"primary", &ColorScheme::primary},
        {"onPrimary", &ColorScheme::onPrimary},
        {"primaryContainer", &ColorScheme::primaryContainer},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
        {"secondary", &ColorScheme::secondary},
        {"onSecondary", &ColorScheme::onSecondary},
        {"secondaryContainer", &ColorScheme::secondaryContainer},
        {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
        {"tertiary", &ColorScheme::tertiary},
        {"onTertiary", &ColorScheme::onTertiary},
        {"tertiaryContainer", &ColorScheme::tertiaryContainer},
        {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
        {"error", &ColorScheme::error},
        {"onError", &ColorScheme::onError},
        {"errorContainer", &ColorScheme::errorContainer},
        {"onErrorContainer", &ColorScheme::onErrorContainer},
        {"surface", &ColorScheme::surface},
        {"onSurface", &ColorScheme::onSurface},
        {"surfaceVariant", &ColorScheme::surfaceVariant},
        {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
        {"outline", &ColorScheme::outline},
        {"outlineVariant", &ColorScheme::outlineVariant},
        {"shadow", &ColorScheme::shadow},
        {"scrim", &ColorScheme::scrim},
        {"inverseSurface", &ColorScheme::inverseSurface},
        {"inverseOnSurface", &ColorScheme::inverseOnSurface},
        {"inversePrimary", &ColorScheme::inversePrimary},
        {"surfaceTint", &ColorScheme::surfaceTint},
        {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
        {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
        {"surfaceContainer", &ColorScheme::surfaceContainer},
        {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
        {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
        {"surfaceDim", &ColorScheme::surfaceDim},
        {"surfaceBright", &ColorScheme::surfaceBright}
    }};
    // The table is a function-local static, built on the first call, so the returned reference
    // stays valid until the program ends.
    return roles;
}

// The tonal-spot scheme of the seed (an opaque ARGB colour) for one brightness.
ColorScheme schemeFromSeed(QRgb seed, bool dark);

} // namespace zorvi
