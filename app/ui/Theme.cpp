/*
 * Builds the dark and the light Theme, blends two of them for a transition, and turns colour text
 * into colours. zorviTheme first generates the Material scheme from the seed, then sets the fixed
 * colours, some of which are taken from fields set earlier in the same function. mixThemes walks
 * three tables of member pointers (theme colours, syntax colours, scheme roles) and mixes each
 * pair of values. Theme::palette translates a finished theme into the QPalette that standard
 * widgets read.
 */
#include "app/ui/Theme.h"

#include <QGuiApplication>

namespace zorvi {

namespace {

using ColorRole = QColor Theme::*;

// Every colour member, so that mixing cannot forget one.
constexpr ColorRole colorRoles[] = {
    &Theme::background, &Theme::appBar, &Theme::appBarTitle, &Theme::card, &Theme::cardOutline,
    &Theme::navBar, &Theme::navIndicator, &Theme::navLabel, &Theme::rail, &Theme::railSelectedIcon,
    &Theme::railIndicator, &Theme::inputFill, &Theme::text, &Theme::textMuted, &Theme::divider,
    &Theme::accent, &Theme::accentLight, &Theme::accentBlue, &Theme::onAccent, &Theme::amber,
    &Theme::violet, &Theme::teal, &Theme::blue, &Theme::success, &Theme::danger,
    &Theme::accentText, &Theme::successText, &Theme::warningText, &Theme::rewardsTealText,
    &Theme::rewardsAmberText, &Theme::focusRing, &Theme::onColor, &Theme::scrim,
    &Theme::pageScrim, &Theme::onAccentFill,
    &Theme::heroFrom, &Theme::heroTo, &Theme::heroButtonText, &Theme::heroTrack,
    &Theme::checkPassed, &Theme::checkRetry, &Theme::trainerBannerFrom, &Theme::trainerBannerTo,
    &Theme::trainerGold, &Theme::trainerRight, &Theme::trainerWrong, &Theme::trainerSlot,
    &Theme::trainerSlotOutline, &Theme::trainerPieceText, &Theme::trainerPiece, &Theme::trainerPieceOutline,
    &Theme::trainerHint, &Theme::trainerVerify, &Theme::trainerChosenChipText, &Theme::switcherFill,
    &Theme::switcherOutline, &Theme::toggleOffTrack, &Theme::toggleOffKnob,
};

using SyntaxRole = QColor SyntaxColors::*;
// Covers the nine members of SyntaxColors. A colour added there but not here would jump to its new
// value at the start of a transition instead of blending.
constexpr SyntaxRole syntaxRoles[] = {
    &SyntaxColors::tag,    &SyntaxColors::attribute, &SyntaxColors::string, &SyntaxColors::comment, &SyntaxColors::keyword,
    &SyntaxColors::number, &SyntaxColors::property,  &SyntaxColors::entity, &SyntaxColors::op,
};

// QColor's constructor from a QRgb ignores the alpha and gives an opaque colour; fromRgba keeps
// it, which half-transparent values such as the scrim's 0x96000000 need.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// Mixes each channel in a straight line, alpha included, without premultiplying. For t = 0.5 the
// scrim's alpha goes from 150 (dark) and 110 (light) to 130. t has to lie in 0..1, which mixThemes
// ensures before it calls this.
QColor mix(const QColor &a, const QColor &b, qreal t) {
    auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

// Goes through QColor so that scheme roles blend by the same formula as the theme's colours, then
// rounds back to 8 bits a channel.
QRgb mixRgb(QRgb a, QRgb b, qreal t) { return mix(argb(a), argb(b), t).rgba(); }

} // namespace

// These are filled during static initialisation. zorviTheme(true) reads colours from rewards, so
// it must not be called from another file's static initialiser.
const CoursesPalette Theme::courses;
const ArenaPalette Theme::arena;
const RewardsPalette Theme::rewards;
const CompanionPalette Theme::companion;
const OnHeroColors Theme::onHero;

// Starts from the application's font at every call, so the family follows the current default.
// pixelSize must be above 0.
QFont Theme::font(int pixelSize, int weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QPalette Theme::palette() const {
    QPalette p;
    const QColor disabledText = withOpacity(text, 0.38);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, inputFill);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, textMuted);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, argb(scheme.onPrimary));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::ToolTipBase, argb(scheme.inverseSurface));
    p.setColor(QPalette::ToolTipText, argb(scheme.inverseOnSurface));
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Light, card.lighter(120));
    p.setColor(QPalette::Midlight, cardOutline);
    p.setColor(QPalette::Mid, cardOutline);
    p.setColor(QPalette::Dark, cardOutline.darker(130));
    p.setColor(QPalette::Shadow, argb(scheme.shadow));
    // setColor without a group writes all groups, so the disabled colours have to come after the
    // calls above, which would otherwise overwrite them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

// The order of the assignments matters: later colours read t.scheme, t.text, t.accent,
// t.accentLight, t.success and t.amber, which must be set by then.
Theme zorviTheme(bool dark) {
    Theme t;
    t.dark = dark;
    t.scheme = schemeFromSeed(zorviSeed, dark);
    // The dark value comes first, the light one second.
    auto pick = [dark](QRgb d, QRgb l) { return argb(dark ? d : l); };
    t.background = pick(0xFF0C1220, 0xFFF5F7FB);
    t.appBar = pick(0xFF10192B, 0xFFFFFFFF);
    t.appBarTitle = pick(0xFFFFFFFF, 0xFF15223D);
    t.card = pick(0xFF142039, 0xFFFFFFFF);
    t.cardOutline = pick(0xFF25344E, 0xFFE3E9F2);
    t.navBar = pick(0xFF10192B, 0xFFFFFFFF);
    t.navIndicator = withOpacity(argb(0xFF8B7CF6), 0.18);
    t.navLabel = pick(0xFFE2E8F0, 0xFF1E293B);
    t.rail = pick(0xFF10192B, 0xFFFFFFFF);
    t.railSelectedIcon = argb(0xFF60A5FA);
    t.railIndicator = withOpacity(argb(0xFF1E40AF), 0.24);
    t.inputFill = pick(0xFF1C2A43, 0xFFF4F7FD);
    t.text = pick(0xFFE2E8F0, 0xFF15223D);
    t.textMuted = pick(0xFF94A3B8, 0xFF5B6B84);
    t.divider = pick(0xFF25344E, 0xFFE3E9F2);
    t.accent = argb(0xFF8B7CF6);
    t.accentLight = argb(0xFFBDA8FF);
    t.accentBlue = argb(0xFF7AA9F8);
    t.onAccent = argb(0xFF15112B);
    t.amber = argb(0xFFF59E0B);
    t.violet = argb(0xFF8B7CF6);
    t.teal = argb(0xFF14B8A6);
    t.blue = argb(0xFF3B82F6);
    t.success = pick(0xFF34D399, 0xFF059669);
    // Comes from the generated scheme, so it changes with the seed, unlike the literal colours
    // around it.
    t.danger = argb(t.scheme.error);
    // The violet, the green and the amber read on the dark page as they are;
    // on the light one their text takes the tone 40 of the seed's palette, or
    // a darker tone of the same hue.
    t.accentText = dark ? t.accentLight : argb(t.scheme.primary);
    t.successText = dark ? t.success : argb(0xFF047857);
    t.warningText = dark ? t.amber : argb(0xFFB45309);
    // Tone 40 of the rewards' own teal and amber.
    t.rewardsTealText = dark ? Theme::rewards.teal : argb(0xFF006B57);
    t.rewardsAmberText = dark ? Theme::rewards.amber : argb(0xFF7F5700);
    t.focusRing = dark ? t.accentLight : t.accent;
    t.onColor = argb(0xFFFFFFFF);
    t.scrim = pick(0x96000000, 0x6E000000);
    t.pageScrim = pick(0x8C000000, 0x5A000000);
    t.onAccentFill = dark ? argb(0xFF1B1340) : t.onAccent;

    t.heroFrom = argb(0xFF7C5CF0);
    t.heroTo = argb(0xFF2F6FE4);
    t.heroButtonText = argb(0xFF4C3BCF);
    t.heroTrack = pick(0xFF22304A, 0xFFE8EEF7);
    t.checkPassed = argb(0xFF249D7D);
    t.checkRetry = argb(0xFFC78C32);
    t.trainerBannerFrom = argb(0xFF2B2468);
    t.trainerBannerTo = argb(0xFF6843AF);
    t.trainerGold = argb(0xFFFFD36E);
    t.trainerRight = pick(0xFF34D399, 0xFF15803D);
    t.trainerWrong = pick(0xFFFBBF24, 0xFFC2410C);
    t.trainerSlot = pick(0xFF0F182B, 0xFFF3F6FB);
    t.trainerSlotOutline = pick(0xFF33446A, 0xFFC9D3E3);
    t.trainerPieceText = pick(0xFFFFFFFF, 0xFF2A1F6B);
    t.trainerPiece = pick(0xFF1B2842, 0xFFFFFFFF);
    t.trainerPieceOutline = pick(0xFF2F4064, 0xFFD5DDEA);
    t.trainerHint = pick(0xFFFDE68A, 0xFF8A5A00);
    t.trainerVerify = dark ? argb(0xFF7C6AF2) : t.accent;
    t.trainerChosenChipText = dark ? argb(0xFFFFFFFF) : t.text;
    t.switcherFill = pick(0xFF0A1222, 0xFFE8EEF8);
    t.switcherOutline = pick(0xFF25344E, 0xFFD5DEEC);
    t.toggleOffTrack = pick(0xFF2A3852, 0xFFD9E0EC);
    t.toggleOffKnob = pick(0xFF94A3B8, 0xFFFFFFFF);
    // Both lists fill SyntaxColors by position: tag, attribute, string, comment, keyword, number,
    // property, entity, op. Reordering the struct's members would silently swap colours here.
    if (dark)
        t.syntax = {argb(0xFFC4B5FD), argb(0xFFFCD34D), argb(0xFF6EE7B7), argb(0xFF9CA3AF), argb(0xFF93C5FD),
                    argb(0xFFFDBA74), argb(0xFF67E8F9), argb(0xFFF9A8D4), argb(0xFFCBD5E1)};
    else
        t.syntax = {argb(0xFF6D28D9), argb(0xFFA16207), argb(0xFF047857), argb(0xFF6B7280), argb(0xFF1D4ED8),
                    argb(0xFFC2410C), argb(0xFF0E7490), argb(0xFFBE185D), argb(0xFF475569)};
    return t;
}

// At or beyond either end the theme is returned unchanged, so a finished transition has exactly
// the target's values, without rounding, and a t outside 0..1 cannot overshoot.
Theme mixThemes(const Theme &from, const Theme &to, qreal t) {
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    // Whatever the tables do not list comes from the target at once: the sizes and also the dark
    // flag, which therefore switches at the first step above 0.
    Theme out = to;
    for (ColorRole role : colorRoles)
        out.*role = mix(from.*role, to.*role, t);
    for (SyntaxRole role : syntaxRoles)
        out.syntax.*role = mix(from.syntax.*role, to.syntax.*role, t);
    for (const auto &[name, member] : colorSchemeRoles())
        out.scheme.*member = mixRgb(from.scheme.*member, to.scheme.*member, t);
    return out;
}

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Puts an opaque alpha in front and later keeps the low 32 bits. "#8B7CF6" becomes FF8B7CF6;
// "#808B7CF6" becomes FF808B7CF6, whose leading FF is cut off, so the text's own alpha 80 wins.
QColor _fromHex(const QString &text) {
    QString number = QStringLiteral("FF") + text;
    number.remove(QLatin1Char('#'));
    // An integer parser accepts white space after the number, not inside it.
    while (!number.isEmpty() && number.back().isSpace())
        number.chop(1);
    bool ok = false;
    // Sixteen hex digits are the most a quint64 holds. Longer text is not parsed, ok stays false
    // and the violet is returned.
    const quint64 value = number.size() <= 16 ? number.toULongLong(&ok, 16) : 0;
    if (!ok)
        return argb(0xFF8B7CF6);
    return argb(QRgb(value & 0xFFFFFFFFu));
}

} // namespace zorvi
