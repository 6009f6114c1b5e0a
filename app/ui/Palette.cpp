/*
 * Turns a seed colour into the full set of role colours for a light or dark scheme. Only the hue
 * of the seed is used: schemeFromSeed builds six tonal palettes from it with fixed chromas, and
 * each role in Roles then names a palette and works out a tone, from dark to light, that contrasts
 * enough with its background. The palette hands hue, chroma and tone to solveToArgb, which
 * searches for the matching sRGB colour and caches it. The tables and viewing conditions are
 * function-local statics built on first use, and the palettes live only for one call.
 */
#include "app/ui/Palette.h"

// Colour science of the tonal-palette method, written out here: CAM16 under
// the standard viewing conditions, the HCT colour space (CAM16 hue and chroma
// with L* as tone), tonal palettes, and the dynamic-colour rules that pick a
// tone for each role of a tonal-spot scheme (with their contrast checks).

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace zorvi {

namespace {

constexpr double pi = 3.14159265358979323846;

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }
double lerp(double start, double stop, double amount) { return (1.0 - amount) * start + amount * stop; }
// A NaN fails both comparisons and is passed through unchanged; lo is tested first.
double clampDouble(double lo, double hi, double x) { return x < lo ? lo : (x > hi ? hi : x); }
int clampInt(int lo, int hi, int x) { return x < lo ? lo : (x > hi ? hi : x); }

// Wraps an angle into 0 up to, but not including, 360. fmod keeps the sign of its input, so a
// negative remainder needs one more turn: -30 becomes 330, and 390 becomes 30.
double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

// Each result component is the dot product of the vector with one row of m, so this is m times a
// column vector. The matrices in this file are written for that layout; a transposed one would
// compile and give wrong colours.
Vec3 multiply(const Vec3 &row, const Mat3 &m) {
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

// --- sRGB, XYZ and L* ---------------------------------------------------

constexpr Mat3 srgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                          {0.2126, 0.7152, 0.0722},
                          {0.01932141, 0.11916382, 0.95034478}}};
// On the same scale as linearized() output, where white has Y = 100. ViewingConditions::make
// divides by the middle value to get relative luminance.
constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

int redOf(QRgb argb) { return (argb >> 16) & 0xFF; }
int greenOf(QRgb argb) { return (argb >> 8) & 0xFF; }
int blueOf(QRgb argb) { return argb & 0xFF; }

// The alpha is always 0xFF, so no colour built here equals 0. findResultByJ relies on this when it
// returns 0 for "not found".
QRgb argbFromRgb(int r, int g, int b) {
    return 0xFF000000u | (QRgb(r & 0xFF) << 16) | (QRgb(g & 0xFF) << 8) | QRgb(b & 0xFF);
}

// 8-bit channel to linear RGB on a 0..100 scale.
double linearized(int component) {
    const double normalized = component / 255.0;
    // The sRGB curve is a straight line near black and a power curve above it. The threshold is
    // where the two pieces meet, and delinearized() has the matching one on the linear side.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Linear RGB (0..100) to the 8-bit channel, rounded and clamped.
int delinearized(double component) {
    const double normalized = component / 100.0;
    double value;
    if (normalized <= 0.0031308)
        value = normalized * 12.92;
    else
        value = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // The clamp matters for inputs just outside 0..100: findResultByJ lets channels up to 100.01
    // through, and they must end at 255 instead of wrapping round.
    return clampInt(0, 255, int(std::round(value * 255.0)));
}

QRgb argbFromLinrgb(const Vec3 &linrgb) {
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

// The forward half of the L* curve, a cube root with a straight line near zero. Both pieces meet
// at t = 216/24389: the cube root gives 6/29, and the line gives (8 + 16) / 116, the same value.
// The line also takes negative t, which darkerTone depends on.
double labF(double t) {
    const double e = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    if (t > e)
        return std::cbrt(t);
    return (kappa * t + 16.0) / 116.0;
}

double labInvf(double ft) {
    const double e = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    // Testing the cube against e picks the same piece labF would have used, so the two functions
    // undo each other on both sides of the joint.
    if (ft3 > e)
        return ft3;
    return (116.0 * ft - 16.0) / kappa;
}

// Tone and luminance are far from proportional: L* 50 gives Y = 100 * (66/116)^3, about 18.4.
// Contrast ratios are therefore computed on Y, while palettes are indexed by L*.
double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(QRgb argb) {
    const double y = srgbToXyz[1][0] * linearized(redOf(argb)) + srgbToXyz[1][1] * linearized(greenOf(argb))
                     + srgbToXyz[1][2] * linearized(blueOf(argb));
    return 116.0 * labF(y / 100.0) - 16.0;
}

// The grey of this tone. L* 50 has Y of about 18.4, which delinearized() turns into 119 for all
// three channels.
QRgb argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

// --- CAM16 ----------------------------------------------------------------

constexpr Mat3 xyzToCam16Rgb{{{0.401288, 0.650173, -0.051461},
                              {-0.250268, 1.204414, 0.045854},
                              {-0.002079, 0.048952, 0.953127}}};

// Constants that depend only on the surroundings, not on the colour being measured, so they are
// computed once and shared. The first nine fields are all doubles and make() fills them by
// position; a changed order here must be repeated in its return statement.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    Vec3 rgbD;

    // Average surround, a grey world of L* 50, adapting luminance of 200/π
    // times the luminance of mid grey, illuminant not discounted.
    static const ViewingConditions &standard() {
        // Changing these arguments also means recomputing scaledDiscountFromLinrgb and its
        // inverse, which have the same conditions folded in as plain numbers. Otherwise
        // Cam16::fromArgb and the solver would disagree about hue.
        static const ViewingConditions vc = make(whitePointD65, 200.0 / pi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
        return vc;
    }

    static ViewingConditions make(const Vec3 &whitePoint, double adaptingLuminance, double backgroundLstar,
                                  double surround, bool discountingIlluminant) {
        // Keeps n above zero, since nbb divides by a power of n.
        backgroundLstar = std::max(0.1, backgroundLstar);
        const Vec3 rgbW = multiply(whitePoint, xyzToCam16Rgb);
        const double f = 0.8 + surround / 10.0;
        // For the surround of 2.0 used here f is 1.0, so the first branch applies and c becomes
        // 0.69. The two branches meet at f = 0.9 with c = 0.59.
        const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        double d = discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = clampDouble(0.0, 1.0, d);
        const double nc = f;
        // Blends between full correction for the white point (d = 1, which scales each white
        // channel to 100) and none (d = 0, a factor of 1).
        const Vec3 rgbD{d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d,
                        d * (100.0 / rgbW[2]) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = yFromLstar(backgroundLstar) / whitePoint[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        const double ncb = nbb;
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        // The response of the white point itself. Lightness J is measured relative to it, so that
        // white comes out at J = 100.
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        return ViewingConditions{n, aw, nbb, ncb, c, nc, fl, std::pow(fl, 0.25), z, rgbD};
    }
};

struct Cam16 {
    double hue;
    double chroma;

    // Goes from channels to linear RGB, XYZ and cone-like responses, adapts and compresses those,
    // then reads hue and chroma from their differences. Black gives zero responses, hence hue 0
    // and chroma 0; the 0.305 added to u below keeps the division defined there.
    static Cam16 fromArgb(QRgb argb) {
        const auto &vc = ViewingConditions::standard();
        const Vec3 linear{linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
        const Vec3 xyz = multiply(linear, srgbToXyz);
        const Vec3 rgbC = multiply(xyz, xyzToCam16Rgb);
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i) {
            const double d = vc.rgbD[i] * rgbC[i];
            // The power is taken of the magnitude and the sign put back on the next line, because
            // a negative base with a fractional exponent would give NaN.
            const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
            rgbA[i] = signum(d) * 400.0 * af / (af + 27.13);
        }
        const double a = (11.0 * rgbA[0] + -12.0 * rgbA[1] + rgbA[2]) / 11.0;
        const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
        const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
        const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
        const double atanDegrees = std::atan2(b, a) * 180.0 / pi;
        // atan2 answers in -180..180; this moves the negative half up so that hue runs from 0 to
        // 360.
        const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : (atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees);
        const double ac = p2 * vc.nbb;
        const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
        const double huePrime = hue < 20.14 ? hue + 360 : hue;
        const double eHue = 0.25 * (std::cos(huePrime * pi / 180.0 + 2.0) + 3.8);
        const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
        const double t = p1 * std::hypot(a, b) / (u + 0.305);
        const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
        return Cam16{hue, alpha * std::sqrt(j / 100.0)};
    }
};

// --- Solving HCT back to sRGB ------------------------------------------------

// The CAM16 work of one linear-RGB colour, folded into one matrix under the
// standard viewing conditions (chromatic adaptation and luminance level).
constexpr Mat3 scaledDiscountFromLinrgb{{{0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
                                         {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
                                         {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076}}};
// The inverse of the matrix above. findResultByJ uses it to get back from adapted responses to
// linear RGB, so the two must change together.
constexpr Mat3 linrgbFromScaledDiscount{{{1373.2198709594231, -1100.4251190754821, -7.278681089101213},
                                         {-271.815969077903, 559.6580465940733, -32.46047482791194},
                                         {1.9622899599665666, -57.173814538844006, 308.7233197812385}}};
constexpr Vec3 yFromLinrgb{0.2126, 0.7152, 0.0722};

// Adding four full turns first makes the argument positive, so that fmod yields a value from 0 to
// below 2π. This holds for the differences of hues formed in areInCyclicOrder, which never come
// near -8π.
double sanitizeRadians(double angle) { return std::fmod(angle + pi * 8.0, pi * 2.0); }

// The same curve as delinearized(), without rounding or clamping. The critical-plane search needs
// the fraction to tell on which side of a code boundary a value lies.
double trueDelinearized(double component) {
    const double normalized = component / 100.0;
    double value;
    if (normalized <= 0.0031308)
        value = normalized * 12.92;
    else
        value = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

// The compression step of Cam16::fromArgb without its fl and rgbD factors, because
// scaledDiscountFromLinrgb has already applied them.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

// The hue in radians, -π to π, skipping the lightness and chroma work. Target hues come in as 0 to
// 2π; the two ranges can be mixed because hues are compared only through areInCyclicOrder.
double hueOf(const Vec3 &linrgb) {
    const Vec3 scaled = multiply(linrgb, scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when turning upwards from a meets b before c. With 350, 10 and 30 degrees the turns are 20
// and 40, so the order holds although 10 is less than 350. When a equals c the result is false for
// any b, as no turn is below zero.
bool areInCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double intercept(double source, double mid, double target) { return (mid - source) / (target - source); }

Vec3 lerpPoint(const Vec3 &source, double t, const Vec3 &target) {
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

// The point of the segment where one channel has the given value, the other channels moving in
// proportion. The two ends must differ on that axis, or intercept() divides by zero; bisectToLimit
// skips such axes.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis) {
    return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// The n-th of the twelve edges of the RGB cube crossed by the plane of
// constant Y, or {-1,-1,-1} when the edge does not reach it.
Vec3 nthVertex(double y, int n) {
    const double kR = yFromLinrgb[0], kG = yFromLinrgb[1], kB = yFromLinrgb[2];
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    // Edges 0 to 3 run along red, 4 to 7 along green and 8 to 11 along blue; the low bits of n
    // choose 0 or 100 for the two fixed channels. For y = 50, edge 4 fixes blue and red at 0 and
    // gives green 50 / 0.7152, about 69.9, so it is hit. Edge 8 would need blue at about 692 and
    // is rejected.
    if (n < 4) {
        const double g = coordA, b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
    }
    if (n < 8) {
        const double b = coordA, r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
    }
    const double r = coordA, g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
}

// The plane of constant Y cuts the RGB cube in a polygon. This visits its corners in any order and
// keeps the two whose hues most closely enclose the target, which are the ends of the side
// bisectToLimit searches. The caller must pass a Y between 0 and 100 so that corners exist.
std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue) {
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0, rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        // Red is enough to spot the {-1,-1,-1} marker, since a real corner has no negative
        // channel.
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first corner both ends have the same hue, and areInCyclicOrder would refuse
        // every candidate. The uncut flag therefore lets the second corner through, which splits
        // the circle in two; later corners count only if they fall inside the part that holds the
        // target.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// The planes where a channel's 8-bit value changes: the linear value at the
// midpoint between two neighbouring codes.
const std::array<double, 255> &criticalPlanes() {
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> result{};
        for (int i = 0; i < 255; ++i) {
            // Entry i is the boundary between codes i and i + 1, so there are 255 entries for 256
            // codes. The formula is that of linearized(), applied to a half code.
            const double normalized = (i + 0.5) / 255.0;
            result[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                                   : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return result;
    }();
    return planes;
}

// The index of the nearest boundary at or below x. For x = 127.3 it is 126, the boundary at 126.5,
// and criticalPlaneAbove gives 127. At the ends of the range they give -1 and 255, which are not
// valid indexes and serve only as outer limits.
int criticalPlaneBelow(double x) { return int(std::floor(x - 0.5)); }
int criticalPlaneAbove(double x) { return int(std::ceil(x - 0.5)); }

// Shrinks the side found by bisectToSegment one channel at a time until its ends are about one
// 8-bit step apart, keeping the target hue between them. Points on the cube's surface have the
// most chroma for their hue and tone, so this is the fallback for colours out of reach.
Vec3 bisectToLimit(double y, double targetHue) {
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        // The starting planes must enclose the segment, so the lower end rounds down and the
        // higher end rounds up, whichever of left and right that is.
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
        }
        // Eight halvings are enough: the widest span, from -1 to 255, is 256 planes and shrinks to
        // 1.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            // The planes are at least two apart here, so the middle lies strictly between them and
            // is a valid index even when the outer limits are -1 and 255.
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const double midPlaneCoordinate = criticalPlanes()[mPlane];
            const Vec3 mid = setCoordinate(left, midPlaneCoordinate, right, axis);
            const double midHue = hueOf(mid);
            // Only leftHue is tracked, because the test asks just whether the target lies between
            // left and mid. If not, it must be in the other half.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // Solves the compression formula for its input. Compressed values stay below 400 in magnitude;
    // beyond that the quotient turns negative, and max() makes it 0 so that pow does not return
    // NaN.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Newton's method on J for the colour of this hue and chroma whose Y is `y`;
// 0 when that colour lies outside the sRGB gamut.
QRgb findResultByJ(double hueRadians, double chroma, double y) {
    // A starting guess close enough for a few rounds: for L* 50, Y is about 18.4 and the first J
    // about 47.
    double j = std::sqrt(y) * 11.0;
    const auto &vc = ViewingConditions::standard();
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    // The same term as in Cam16::fromArgb. The extra 360 degrees added there for small hues can be
    // left out, because the cosine repeats after a full turn.
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        // From here to linrgb the steps of Cam16::fromArgb run backwards: chroma and J give t and
        // p2, those give a and b along the fixed hue direction, and then the three responses.
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, linrgbFromScaledDiscount);
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj = yFromLinrgb[0] * linrgb[0] + yFromLinrgb[1] * linrgb[1] + yFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return 0;
        // The fifth round accepts its result without testing the distance to y. The upper gamut
        // limit is checked only here, since an early guess of J may be too bright and still settle
        // inside; a negative channel gives up at once.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // Newton's step with the slope taken as 2 * fnj / j, as if Y grew with the square of J. If
        // the colour has twice the wanted Y, J drops by a quarter.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

// The sRGB colour of the given HCT; when the chroma is out of reach at that
// tone, the colour of the same hue and tone with the most chroma there is.
QRgb solveToArgb(double hueDegrees, double chroma, double lstar) {
    // At zero chroma hue has no meaning, and at the two ends of the tone scale only black or white
    // is left, so a grey is the answer. This also keeps Y = 0 out of the searches below.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return argbFromLstar(lstar);
    hueDegrees = sanitizeDegrees(hueDegrees);
    const double hueRadians = hueDegrees / 180.0 * pi;
    const double y = yFromLstar(lstar);
    if (const QRgb exact = findResultByJ(hueRadians, chroma, y); exact != 0)
        return exact;
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

// --- Tonal palettes and the scheme ------------------------------------------

class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    // Solving is costly and several roles share a tone, such as neutral 90 for onSurface and
    // inverseSurface in a dark scheme. The method is const yet fills m_cache without a lock, so
    // one palette must not be used from two threads at once. Keys match only on the exact double.
    QRgb tone(double t) const {
        auto it = m_cache.find(t);
        if (it == m_cache.end())
            it = m_cache.emplace(t, solveToArgb(m_hue, m_chroma, t)).first;
        return it->second;
    }

private:
    double m_hue;
    double m_chroma;
    mutable std::map<double, QRgb> m_cache;
};

// The usual web contrast ratio on a 0..100 scale, in either argument order: equal values give 1,
// black against white gives 105 / 5 = 21.
double ratioOfYs(double y1, double y2) {
    const double lighter = y1 > y2 ? y1 : y2;
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

double ratioOfTones(double a, double b) {
    return ratioOfYs(yFromLstar(clampDouble(0.0, 100.0, a)), yFromLstar(clampDouble(0.0, 100.0, b)));
}

// The tone lighter than `tone` with at least this contrast ratio, or -1.
double lighterTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone);
    // The ratio formula solved for the lighter side. Tone 40 has Y of about 11.3, so a ratio of 7
    // needs about 108.8, which is brighter than white and ends as -1 below.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > 0.04)
        return -1.0;
    // The added 0.4 puts the tone slightly past the exact answer. The range check comes after it,
    // so a tone that only the margin pushes over 100 is refused too.
    const double result = lstarFromY(lightY) + 0.4;
    return result < 0 || result > 100 ? -1.0 : result;
}

double darkerTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone);
    // Turns negative when even black is not dark enough: tone 40 with a ratio of 7 gives about
    // -2.7. lstarFromY then returns a negative tone, and the last check makes it -1.
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > 0.04)
        return -1.0;
    const double result = lstarFromY(darkY) - 0.4;
    return result < 0 || result > 100 ? -1.0 : result;
}

// Falls back to white when no lighter tone reaches the ratio, so the result is a valid tone but
// may fall short of the contrast. Callers that care must measure it again, as foregroundTone does.
double lighterUnsafe(double tone, double ratio) {
    const double safe = lighterTone(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio) {
    const double safe = darkerTone(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

// Rounds first, so 59.4 still takes a light foreground and 59.5 a dark one.
bool tonePrefersLightForeground(double tone) { return std::round(tone) < 60.0; }

// A tone for text or icons on a background of `bgTone` with the ratio asked for.
double foregroundTone(double bgTone, double ratio) {
    const double lighter = lighterUnsafe(bgTone, ratio);
    const double darker = darkerUnsafe(bgTone, ratio);
    const double lighterRatio = ratioOfTones(lighter, bgTone);
    const double darkerRatio = ratioOfTones(darker, bgTone);
    // The preferred side wins if it reaches the ratio or does at least as well as the other. For a
    // background of 50 and a ratio of 4.5, white gives only about 4.48 while tone 1.4 gives about
    // 4.54, so dark is chosen although 50 prefers light. When both fall short by nearly the same
    // amount, the light side is kept.
    if (tonePrefersLightForeground(bgTone)) {
        const bool negligibleDifference =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighter : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// Contrast ratios asked for at the contrast levels -1, 0, 0.5 and 1.
struct ContrastCurve {
    double low, normal, medium, high;
    // Interpolates between neighbouring entries and stays flat beyond -1 and 1. For {4.5, 7, 11,
    // 21}, level 0.25 gives 9. Level 0, which schemeFromSeed uses, gives exactly `normal`.
    double get(double level) const {
        if (level <= -1.0)
            return low;
        if (level < 0.0)
            return lerp(low, normal, level + 1.0);
        if (level < 0.5)
            return lerp(normal, medium, level / 0.5);
        if (level < 1.0)
            return lerp(medium, high, (level - 0.5) / 0.5);
        return high;
    }
};

enum class PaletteId { primary, secondary, tertiary, neutral, neutralVariant, error };

// What a role needs to become a colour. The six palettes have the same type and are filled by
// position, so swapping two of them would compile and silently recolour the scheme.
struct SchemeInput {
    bool dark;
    double contrastLevel;
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;

    const TonalPalette &palette(PaletteId id) const {
        switch (id) {
        case PaletteId::primary: return primary;
        case PaletteId::secondary: return secondary;
        case PaletteId::tertiary: return tertiary;
        case PaletteId::neutral: return neutral;
        case PaletteId::neutralVariant: return neutralVariant;
        case PaletteId::error: return error;
        }
        return primary;
    }
};

// Declared ahead because ToneDeltaPair points to it, while DynamicColor holds a pair by value and
// so needs that struct complete first.
struct DynamicColor;

// Two roles that must stay `delta` tones apart; roleA is the one nearer to
// the background.
struct ToneDeltaPair {
    const DynamicColor *roleA;
    const DynamicColor *roleB;
    double delta;
    bool stayTogether;
};

// A rule for one role rather than a colour: the starting tone, and what it must contrast with. An
// empty background means the starting tone is final. A role with a toneDeltaPair must also have a
// background, since getTone calls it without a check.
struct DynamicColor {
    PaletteId palette;
    std::function<double(const SchemeInput &)> tone;
    bool isBackground = false;
    std::function<const DynamicColor *(const SchemeInput &)> background;
    ContrastCurve contrastCurve{};
    std::optional<ToneDeltaPair> toneDeltaPair;

    QRgb argb(const SchemeInput &s) const { return s.palette(palette).tone(getTone(s)); }

    // Asks the background for its own tone first, so calls climb from text to its box to a
    // surface, which has no background and ends the chain. Backgrounds that refer to each other in
    // a circle would never return.
    double getTone(const SchemeInput &s) const {
        const bool decreasingContrast = s.contrastLevel < 0;
        if (toneDeltaPair) {
            const DynamicColor &nearer = *toneDeltaPair->roleA;
            const DynamicColor &farther = *toneDeltaPair->roleB;
            const double delta = toneDeltaPair->delta;
            // Either role of a pair computes both tones and returns its own, so the two agree
            // without calling each other. This needs both to have the same background, as
            // accentRoles gives them.
            const bool amNearer = this == &nearer;
            const double expansionDir = s.dark ? 1.0 : -1.0;
            const double bgTone = background(s)->getTone(s);

            const double nContrast = nearer.contrastCurve.get(s.contrastLevel);
            const double fContrast = farther.contrastCurve.get(s.contrastLevel);
            const double nInitial = nearer.tone(s);
            // The starting tone is kept if it has enough contrast. In a light scheme primary
            // starts at 40 on surfaceDim at 87, a ratio of about 4.6 against the 4.5 asked for, so
            // it stays.
            double nTone = ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
            const double fInitial = farther.tone(s);
            double fTone = ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
            // Below level 0 a starting tone that has more contrast than wanted must be softened,
            // so both are recomputed from the ratio alone.
            if (decreasingContrast) {
                nTone = foregroundTone(bgTone, nContrast);
                fTone = foregroundTone(bgTone, fContrast);
            }
            // The sign makes the farther role lighter in dark schemes and darker in light ones; a
            // pair in the wrong order gives a negative distance and is corrected too. In a light
            // scheme with nTone 5, fTone would be -5, is clamped to 0, and nTone then moves to 10.
            if ((fTone - nTone) * expansionDir < delta) {
                fTone = clampDouble(0, 100, nTone + delta * expansionDir);
                if ((fTone - nTone) * expansionDir < delta)
                    nTone = clampDouble(0, 100, fTone - delta * expansionDir);
            }
            // Tones 50 to 59 are kept clear: neither light nor dark text reads well on them.
            if (50 <= nTone && nTone < 60) {
                // The nearer role jumps out of the band in the direction of expansion, and the
                // farther one is pushed on to keep the distance: to 70 or more in dark, 39 or less
                // in light, with a delta of 10.
                if (expansionDir > 0) {
                    nTone = 60;
                    fTone = std::max(fTone, nTone + delta * expansionDir);
                } else {
                    nTone = 49;
                    fTone = std::min(fTone, nTone + delta * expansionDir);
                }
            } else if (50 <= fTone && fTone < 60) {
                if (toneDeltaPair->stayTogether) {
                    if (expansionDir > 0) {
                        nTone = 60;
                        fTone = std::max(fTone, nTone + delta * expansionDir);
                    } else {
                        nTone = 49;
                        fTone = std::min(fTone, nTone + delta * expansionDir);
                    }
                } else {
                    // Moving only the farther role is enough, because it moves away from the
                    // nearer one and the distance can only grow.
                    fTone = expansionDir > 0 ? 60 : 49;
                }
            }
            return amNearer ? nTone : fTone;
        }

        double answer = tone(s);
        if (!background)
            return answer;
        const double bgTone = background(s)->getTone(s);
        const double desiredRatio = contrastCurve.get(s.contrastLevel);
        // onPrimary in a light scheme lands here: 100 on 40 gives about 6.5, less than the 7 asked
        // for. foregroundTone finds nothing that reaches 7 and settles for white, so the tone
        // stays 100.
        if (ratioOfTones(bgTone, answer) < desiredRatio)
            answer = foregroundTone(bgTone, desiredRatio);
        if (decreasingContrast)
            answer = foregroundTone(bgTone, desiredRatio);
        // The same clear band as for pairs: 49 if that still meets the ratio, otherwise 60.
        if (isBackground && 50 <= answer && answer < 60)
            answer = ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;
        return answer;
    }
};

// The roles of a scheme, by the current dynamic-colour rules (tonal-spot
// variant: no fidelity or monochrome branches).
struct Roles {
    DynamicColor surface, surfaceDim, surfaceBright;
    DynamicColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    DynamicColor onSurface, surfaceVariant, onSurfaceVariant, inverseSurface, inverseOnSurface;
    DynamicColor outline, outlineVariant, shadow, scrim, surfaceTint;
    DynamicColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    DynamicColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    DynamicColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    DynamicColor error, onError, errorContainer, onErrorContainer;

    // The one instance is built on first use and then only read. Its roles hold pointers to one
    // another and to the object itself, so it must stay where it is: a copy would still refer to
    // the original's members.
    static const Roles &get() {
        static const Roles roles;
        return roles;
    }

private:
    using Tone = std::function<double(const SchemeInput &)>;
    static Tone fixed(double dark, double light) {
        return [=](const SchemeInput &s) { return s.dark ? dark : light; };
    }
    static Tone curves(ContrastCurve dark, ContrastCurve light) {
        return [=](const SchemeInput &s) { return s.dark ? dark.get(s.contrastLevel) : light.get(s.contrastLevel); };
    }
    // Captures the address, not the value, so a role may name a background that is filled in later
    // in the constructor. The pointer is followed only when getTone runs.
    std::function<const DynamicColor *(const SchemeInput &)> on(const DynamicColor &bg) const {
        return [p = &bg](const SchemeInput &) { return p; };
    }
    // The neutral surface nearest in tone to the foregrounds: the lightest one in dark schemes,
    // the darkest in light ones. Contrast reached against it therefore holds on the other neutral
    // surfaces as well.
    std::function<const DynamicColor *(const SchemeInput &)> highestSurface() const {
        return [this](const SchemeInput &s) { return s.dark ? &surfaceBright : &surfaceDim; };
    }

    Roles() {
        using P = PaletteId;
        const ContrastCurve text{4.5, 7, 11, 21};
        const ContrastCurve accent{3, 4.5, 7, 7};
        // A ratio of 1 is met by any two tones, so at normal contrast a container keeps its
        // starting tone even if it hardly stands out from the surface.
        const ContrastCurve container{1, 1, 3, 4.5};
        const ContrastCurve onContainer{3, 4.5, 7, 11};

        surface = {P::neutral, fixed(6, 98), true};
        surfaceDim = {P::neutral, curves({6, 6, 6, 6}, {87, 87, 80, 75}), true};
        surfaceBright = {P::neutral, curves({24, 24, 29, 34}, {98, 98, 98, 98}), true};
        surfaceContainerLowest = {P::neutral, curves({4, 4, 2, 0}, {100, 100, 100, 100}), true};
        surfaceContainerLow = {P::neutral, curves({10, 10, 11, 12}, {96, 96, 96, 95}), true};
        surfaceContainer = {P::neutral, curves({12, 12, 16, 20}, {94, 94, 92, 90}), true};
        surfaceContainerHigh = {P::neutral, curves({17, 17, 21, 25}, {92, 92, 88, 85}), true};
        surfaceContainerHighest = {P::neutral, curves({22, 22, 26, 30}, {90, 90, 84, 80}), true};
        onSurface = {P::neutral, fixed(90, 10), false, highestSurface(), text};
        surfaceVariant = {P::neutralVariant, fixed(30, 90), true};
        onSurfaceVariant = {P::neutralVariant, fixed(80, 30), false, highestSurface(), onContainer};
        inverseSurface = {P::neutral, fixed(90, 20)};
        inverseOnSurface = {P::neutral, fixed(20, 95), false, on(inverseSurface), text};
        outline = {P::neutralVariant, fixed(60, 50), false, highestSurface(), {1.5, 3, 4.5, 7}};
        outlineVariant = {P::neutralVariant, fixed(30, 80), false, highestSurface(), {1, 1, 3, 4.5}};
        shadow = {P::neutral, fixed(0, 0)};
        scrim = {P::neutral, fixed(0, 0)};
        surfaceTint = {P::primary, fixed(80, 40), true};

        // Fills the four roles of one accent colour. The container is the pair's nearer role and
        // the accent the farther one, at least 10 tones apart. The references must be members of
        // this object, since their addresses are stored in the pair and in the backgrounds.
        const auto accentRoles = [&](P palette, DynamicColor &main, DynamicColor &onMain, DynamicColor &box,
                                     DynamicColor &onBox) {
            const ToneDeltaPair pair{&box, &main, 10, false};
            main = {palette, fixed(80, 40), true, highestSurface(), accent, pair};
            onMain = {palette, fixed(20, 100), false, on(main), text};
            box = {palette, fixed(30, 90), true, highestSurface(), container, pair};
            onBox = {palette, fixed(90, 30), false, on(box), onContainer};
        };
        accentRoles(P::primary, primary, onPrimary, primaryContainer, onPrimaryContainer);
        accentRoles(P::secondary, secondary, onSecondary, secondaryContainer, onSecondaryContainer);
        accentRoles(P::tertiary, tertiary, onTertiary, tertiaryContainer, onTertiaryContainer);
        accentRoles(P::error, error, onError, errorContainer, onErrorContainer);
        inversePrimary = {P::primary, fixed(40, 80), false, on(inverseSurface), accent};
    }
};

} // namespace

// Alpha in the seed is ignored. Since only the hue is taken over, a pale or grey seed still gives
// palettes of the fixed chromas below, and a black one counts as hue 0.
ColorScheme schemeFromSeed(QRgb seed, bool dark) {
    const Cam16 source = Cam16::fromArgb(seed | 0xFF000000u);
    const double hue = source.hue;
    // Order as in SchemeInput: dark, contrast level, then primary, secondary, tertiary, neutral,
    // neutral variant and error. Tertiary is turned by 60 degrees and wrapped, so hue 330 becomes
    // 30. The error palette has its own fixed hue and does not follow the seed.
    const SchemeInput s{dark,
                        0.0,
                        TonalPalette(hue, 36.0),
                        TonalPalette(hue, 16.0),
                        TonalPalette(sanitizeDegrees(hue + 60.0), 24.0),
                        TonalPalette(hue, 6.0),
                        TonalPalette(hue, 8.0),
                        TonalPalette(25.0, 84.0)};
    const Roles &r = Roles::get();
    ColorScheme scheme;
    // Pairs each output field with the rule that computes it, so one loop can fill the scheme. The
    // rules are pointers into the shared Roles object.
    const std::pair<QRgb ColorScheme::*, const DynamicColor *> fill[] = {
        {&ColorScheme::primary, &r.primary},
        {&ColorScheme::onPrimary, &r.onPrimary},
        {&ColorScheme::primaryContainer, &r.primaryContainer},
        {&ColorScheme::onPrimaryContainer, &r.onPrimaryContainer},
        {&ColorScheme::secondary, &r.secondary},
        {&ColorScheme::onSecondary, &r.onSecondary},
        {&ColorScheme::secondaryContainer, &r.secondaryContainer},
        {&ColorScheme::onSecondaryContainer, &r.onSecondaryContainer},
        {&ColorScheme::tertiary, &r.tertiary},
        {&ColorScheme::onTertiary, &r.onTertiary},
        {&ColorScheme::tertiaryContainer, &r.tertiaryContainer},
        {&ColorScheme::onTertiaryContainer, &r.onTertiaryContainer},
        {&ColorScheme::error, &r.error},
        {&ColorScheme::onError, &r.onError},
        {&ColorScheme::errorContainer, &r.errorContainer},
        {&ColorScheme::onErrorContainer, &r.onErrorContainer},
        {&ColorScheme::surface, &r.surface},
        {&ColorScheme::onSurface, &r.onSurface},
        {&ColorScheme::surfaceVariant, &r.surfaceVariant},
        {&ColorScheme::onSurfaceVariant, &r.onSurfaceVariant},
        {&ColorScheme::outline, &r.outline},
        {&ColorScheme::outlineVariant, &r.outlineVariant},
        {&ColorScheme::shadow, &r.shadow},
        {&ColorScheme::scrim, &r.scrim},
        {&ColorScheme::inverseSurface, &r.inverseSurface},
        {&ColorScheme::inverseOnSurface, &r.inverseOnSurface},
        {&ColorScheme::inversePrimary, &r.inversePrimary},
        {&ColorScheme::surfaceTint, &r.surfaceTint},
        {&ColorScheme::surfaceContainerLowest, &r.surfaceContainerLowest},
        {&ColorScheme::surfaceContainerLow, &r.surfaceContainerLow},
        {&ColorScheme::surfaceContainer, &r.surfaceContainer},
        {&ColorScheme::surfaceContainerHigh, &r.surfaceContainerHigh},
        {&ColorScheme::surfaceContainerHighest, &r.surfaceContainerHighest},
        {&ColorScheme::surfaceDim, &r.surfaceDim},
        {&ColorScheme::surfaceBright, &r.surfaceBright},
    };
    // Stops the build when the number of rows differs from the number of roles listed by
    // colorSchemeRoles(), so a new role cannot be left unfilled here. It compares counts only, not
    // which field goes with which rule.
    static_assert(std::size(fill) == std::tuple_size_v<std::remove_cvref_t<decltype(colorSchemeRoles())>>);
    for (const auto &[member, role] : fill)
        scheme.*member = role->argb(s);
    return scheme;
}

} // namespace zorvi
