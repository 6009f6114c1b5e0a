// Every text colour of the theme against the background it is drawn on, in
// both themes, by the WCAG contrast ratio computed from the theme's colours:
// at least 4.5:1 for text, 3:1 for focus rings and large text.

#include "app/ui/Theme.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

using namespace zorvi;

namespace {

// Relative luminance from 0 for black to 1 for white: each channel is turned from its sRGB value
// into linear light and then weighted, with weights that add up to 1. Alpha is ignored, so a
// translucent colour has to go through over() first.
double luminance(const QColor &c) {
    // Near black the sRGB curve is a straight line, and both branches meet at about 0.0031 for
    // 0.04045. Further up the power applies: a channel of 0.5 gives about 0.214.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the arguments does not matter, as the lighter colour always goes on top of the
// fraction. Equal colours give 1 and black with white gives 1.05 / 0.05 = 21; the added 0.05 also
// keeps the divisor above zero.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent colour as it shows over an opaque one.
QColor over(const QColor &top, const QColor &base) {
    const double a = top.alphaF();
    // With an alpha of 0.16, a channel of 0 over a base of 1 comes out as 0 * 0.16 + 1 * 0.84 =
    // 0.84. The colour built from these values is opaque, so it is fit for contrast().
    auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), base.redF())), float(mix(top.greenF(), base.greenF())),
                            float(mix(top.blueF(), base.blueF())));
}

// The scheme holds its roles as plain numbers. fromRgba keeps their alpha byte, which the QColor
// constructor taking a QRgb would drop.
QColor rgb(QRgb v) { return QColor::fromRgba(v); }

} // namespace

TEST(Contrast, everyTextAndRingOfTheThemeStandsOutFromItsBackground) {
    constexpr double text = 4.5, ring = 3.0;
    for (const bool dark : {false, true}) {
        const Theme t = zorviTheme(dark);
        // These three palettes are static members of Theme and do not depend on the brightness, so
        // their rows are checked with the same values in both passes.
        const CoursesPalette &c = Theme::courses;
        const RewardsPalette &r = Theme::rewards;
        const CompanionPalette &h = Theme::companion;
        // Both colours must be opaque by the time they get here, because contrast() looks at no
        // alpha; "least" is the smallest ratio that passes.
        struct Pair {
            const char *what;
            QColor fg, bg;
            double least;
        };
        // Only the pairs listed here are checked, so a new text colour or a new background needs
        // its own row. A gradient has one row for each end, since the label can be readable at one
        // end and not at the other. Translucent colours are laid over their real background first,
        // as the lesson badge is with the accent at 0.16 over the card. Some rows pick their
        // colour by brightness: XP in the app bar uses the accent in the dark theme and the accent
        // text in the light one.
        const Pair pairs[] = {
            {"text on the page", t.text, t.background, text},
            {"text on a card", t.text, t.card, text},
            {"text in a field or tonal button", t.text, t.inputFill, text},
            {"muted text on the page", t.textMuted, t.background, text},
            {"muted text on a card", t.textMuted, t.card, text},
            {"muted text in a field", t.textMuted, t.inputFill, text},
            {"app bar title", t.appBarTitle, t.appBar, text},
            {"dock label", t.navLabel, t.navBar, text},
            {"XP in the app bar", t.dark ? t.accent : t.accentText, t.appBar, text},
            {"accent text on the page", t.accentText, t.background, text},
            {"accent text on a card", t.accentText, t.card, text},
            {"lesson badge", t.accentText, over(withOpacity(t.accent, 0.16), t.card), text},
            {"success text on a card", t.successText, t.card, text},
            {"success text on the page", t.successText, t.background, text},
            {"warning text on a card", t.warningText, t.card, text},
            {"error text on a card", t.danger, t.card, text},
            {"label of a filled button", rgb(t.scheme.onPrimary), rgb(t.scheme.primary), text},
            {"label on the selection gradient (left)", t.onAccent, t.gradientStart(), text},
            {"label on the selection gradient (right)", t.onAccent, t.gradientEnd(), text},
            {"notice", rgb(t.scheme.inverseOnSurface), rgb(t.scheme.inverseSurface), text},
            {"hero text (from)", QColor(Qt::white), t.heroFrom, text},
            {"hero text (to)", QColor(Qt::white), t.heroTo, text},
            {"trainer: right", t.trainerRight, t.card, text},
            {"trainer: not yet", t.trainerWrong, t.card, text},
            {"trainer: hint", t.trainerHint, t.card, text},
            {"trainer: piece", t.trainerPieceText, t.trainerPiece, text},
            {"trainer: verify label", t.onAccent, t.trainerVerify, text},
            {"courses: text on a tile", c.text, c.tile, text},
            {"courses: muted on a tile", c.muted, c.tile, text},
            {"courses: hero text (from)", QColor(Qt::white), c.heroFrom, text},
            {"courses: hero text (to)", QColor(Qt::white), c.heroTo, text},
            {"courses: feedback", c.feedbackText, c.background, text},
            {"rewards: banner heading (from)", over(Theme::onHero.line, r.bannerFrom), r.bannerFrom, text},
            {"rewards: banner heading (to)", over(Theme::onHero.line, r.bannerTo), r.bannerTo, text},
            {"rewards: figure label (from)", r.bannerLabel, r.bannerFrom, text},
            {"rewards: figure label (to)", r.bannerLabel, r.bannerTo, text},
            {"rewards: what was earned", t.rewardsTealText, t.card, text},
            {"rewards: what was spent, the reward", t.rewardsAmberText, t.card, text},
            {"companion: hero title (from)", Theme::onHero.text, h.heroFrom, text},
            {"companion: hero title (to)", Theme::onHero.text, h.heroTo, text},
            {"companion: hero line (from)", h.heroLine, h.heroFrom, text},
            {"companion: hero line (to)", h.heroLine, h.heroTo, text},
            {"focus ring on the page", t.focusRing, t.background, ring},
            {"focus ring on a card", t.focusRing, t.card, ring},
            {"focus ring on the app bar", t.focusRing, t.appBar, ring},
            {"inner ring of a filled button", rgb(t.scheme.onPrimary), rgb(t.scheme.primary), ring},
            {"inner ring of a selected segment", t.onAccent, t.gradientEnd(), ring},
            {"courses: focus ring", c.focusRing, c.tile, ring},
            {"focused field's underline", t.focusRing, t.inputFill, ring},
            {"preview's ring on its frame", t.focusRing, t.card, ring},
            {"inner ring of the tutor's send button", t.onAccentFill, t.dark ? t.accentLight : t.accent, ring},
        };
        // The check is not fatal, so one run names every failing pair in both themes, with its two
        // colours.
        for (const Pair &p : pairs)
            EXPECT_GE(contrast(p.fg, p.bg), p.least)
                << (dark ? "dark: " : "light: ") << p.what << " " << p.fg.name().toStdString() << " on "
                << p.bg.name().toStdString();
    }
}
