/*
 * Derives a whole colour scheme from one seed colour. The seed passes through linear RGB and XYZ
 * to a CAM16 hue, from which SeedPalettes builds palettes of fixed chroma, and
 * computeSchemeFromSeed() picks a tone from them for each role and brightness. The way back,
 * Hct::toColor(), searches by bisection for the lightness that gives the wanted luminance and, if
 * the colour does not fit sRGB, for the largest chroma that does. schemeFromSeed() keeps finished
 * schemes in a cache guarded by a mutex.
 */
#include "settings/tonal_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include <QCache>

namespace settings {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// The middle row yields the luminance Y, read elsewhere as index 1. Its weights add up to 1, so a
// grey's Y equals its linear channel value.
constexpr Mat3 kXyzFromLinearRgb{{{0.41233895, 0.35762064, 0.18051042},
                                  {0.2126, 0.7152, 0.0722},
                                  {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 kLinearRgbFromXyz{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                                  {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                                  {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
constexpr Mat3 kCam16RgbFromXyz{{{0.401288, 0.650173, -0.051461},
                                 {-0.250268, 1.204414, 0.045854},
                                 {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 kXyzFromCam16Rgb{{{1.8620678, -1.0112547, 0.14918678},
                                 {0.38752654, 0.62144744, -0.00897398},
                                 {-0.0158415, -0.03412294, 1.0499644}}};
// Y is 100 for white, so XYZ and linear RGB share the 0..100 scale throughout.
constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

Vec3 mul(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double sanitizeDegrees(double d)
{
    // fmod keeps the sign of its argument, so -30 stays -30 here and becomes 330 below, while 390
    // becomes 30.
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

// sRGB channel 0..255 to linear 0..100 and back.
double linearized(int channel)
{
    const double n = channel / 255.0;
    return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

int delinearized(double linear)
{
    const double n = linear / 100.0;
    // Negative input takes the straight segment, so pow() never sees a negative base; the clamp
    // below then turns it into 0.
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(d * 255.0)), 0, 255);
}

double yFromLstar(double lstar)
{
    // Inverse of lstarFromY(): a tone of 50 gives ft = 0.569 and a Y of about 18.4. Dark tones, up
    // to 8, use the straight segment instead of the cube.
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    return (ft3 > 216.0 / 24389.0 ? ft3 : (116.0 * ft - 16.0) / (24389.0 / 27.0)) * 100.0;
}

double lstarFromY(double y)
{
    const double yn = y / 100.0;
    return yn <= 216.0 / 24389.0 ? (24389.0 / 27.0) * yn : 116.0 * std::cbrt(yn) - 16.0;
}

double toRadians(double d) { return d * std::numbers::pi / 180.0; }

// The standard viewing conditions: sRGB white, an average surround, a mid-grey background.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;

    static const ViewingConditions &standard()
    {
        // Computed once on first use; C++ makes this initialisation thread-safe, and the object is
        // constant afterwards.
        static const ViewingConditions vc = make();
        return vc;
    }

private:
    static ViewingConditions make()
    {
        ViewingConditions v{};
        const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
        const double surround = 2.0;
        const Vec3 rgbW = mul(kCam16RgbFromXyz, kWhitePointD65);
        const double f = 0.8 + surround / 10.0;
        // With a surround of 2, f is 1.0, so this takes the first branch and gives 0.69.
        v.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        v.nc = f;
        for (int i = 0; i < 3; ++i)
            v.rgbD[size_t(i)] = d * (100.0 / rgbW[size_t(i)]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        v.flRoot = std::pow(v.fl, 0.25);
        v.n = yFromLstar(50.0) / kWhitePointD65[1];
        v.z = 1.48 + std::sqrt(v.n);
        v.nbb = 0.725 / std::pow(v.n, 0.2);
        v.ncb = v.nbb;
        Vec3 rgbA;
        // White goes through the same compression as in camFromXyz(), so a white input there has
        // ac equal to aw and gets j = 100. Changing one formula without the other breaks that
        // scale.
        for (int i = 0; i < 3; ++i) {
            const double af = std::pow(v.fl * v.rgbD[size_t(i)] * rgbW[size_t(i)] / 100.0, 0.42);
            rgbA[size_t(i)] = 400.0 * af / (af + 27.13);
        }
        v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
        return v;
    }
};

// The hue is in degrees; j is 0 for black and 100 for the white point.
struct Cam {
    double hue, chroma, j;
};

// Adapts the colour to the white point, compresses the three responses and combines them into two
// opponent axes, a and b: their angle is the hue, and their length feeds the chroma.
Cam camFromXyz(const Vec3 &xyz)
{
    const auto &vc = ViewingConditions::standard();
    const Vec3 rgbC = mul(kCam16RgbFromXyz, xyz);
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[size_t(i)] * rgbC[size_t(i)];
        // The magnitude is compressed and the sign put back afterwards, because pow() with a
        // fractional exponent gives NaN for a negative base.
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        rgbA[size_t(i)] = signum(d) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The added turn does not alter the cosine below, which is why xyzFromJch() can use the hue
    // directly.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(toRadians(huePrime) + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where u is 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

// XYZ of the colour with CAM16 lightness j, chroma and hue (may lie outside the sRGB gamut).
Vec3 xyzFromJch(double j, double chroma, double hue)
{
    const auto &vc = ViewingConditions::standard();
    // Runs camFromXyz() backwards. Zero lightness would divide by zero here; with alpha at 0, t
    // and gamma are 0 too and the result is neutral.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = toRadians(hue);
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad), hCos = std::cos(hRad);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos, b = gamma * hSin;
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF;
    for (int i = 0; i < 3; ++i) {
        const double x = rgbA[size_t(i)];
        // Undoes the compression, whose output stays below 400. For a larger magnitude the
        // quotient turns negative, and max() holds it at 0 so that pow() does not return NaN.
        const double base = std::max(0.0, 27.13 * std::abs(x) / (400.0 - std::abs(x)));
        const double c = signum(x) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[size_t(i)] = c / vc.rgbD[size_t(i)];
    }
    return mul(kXyzFromCam16Rgb, rgbF);
}

// The linear RGB (0..100) of hue and chroma at luminance y: the lightness is solved by bisection.
Vec3 linearRgbAt(double hue, double chroma, double y)
{
    // The search relies on Y rising with the lightness. White has j = 100, so 150 leaves headroom,
    // and 80 halvings narrow the range to the limit of double precision.
    double lo = 0.0, hi = 150.0;
    for (int i = 0; i < 80; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (xyzFromJch(mid, chroma, hue)[1] < y)
            lo = mid;
        else
            hi = mid;
    }
    return mul(kLinearRgbFromXyz, xyzFromJch((lo + hi) / 2.0, chroma, hue));
}

bool inGamut(const Vec3 &rgb)
{
    // The margin lets colours on the boundary pass despite rounding; delinearized() clamps what is
    // left over.
    constexpr double eps = 1e-7;
    return std::all_of(rgb.begin(), rgb.end(), [](double c) { return c >= -eps && c <= 100.0 + eps; });
}

QColor fromLinearRgb(const Vec3 &rgb)
{
    return QColor(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

Vec3 linearRgbOf(const QColor &c)
{
    return {linearized(c.red()), linearized(c.green()), linearized(c.blue())};
}

} // namespace

double lstarOf(const QColor &color) { return lstarFromY(mul(kXyzFromLinearRgb, linearRgbOf(color))[1]); }

QColor colorFromLstar(double lstar)
{
    // Equal channels make a grey of the wanted luminance: 50 gives a Y of about 18.4 and the
    // channel value 119.
    const int v = delinearized(yFromLstar(lstar));
    return QColor(v, v, v);
}

Hct Hct::fromColor(const QColor &color)
{
    const Vec3 xyz = mul(kXyzFromLinearRgb, linearRgbOf(color));
    const Cam cam = camFromXyz(xyz);
    // The tone comes from the luminance, not from CAM16's j, so toColor() has to solve for j
    // again.
    return {cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

QColor Hct::toColor() const
{
    // Near-greys and the two extremes need no search: tone 0 is black and tone 100 white, whatever
    // the chroma.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return colorFromLstar(tone);
    const double h = sanitizeDegrees(hue);
    const double y = yFromLstar(tone);
    const Vec3 full = linearRgbAt(h, chroma, y);
    if (inGamut(full))
        return fromLinearRgb(full);
    // The most colourful colour of this hue and tone lies on the gamut's boundary.
    double lo = 0.0, hi = chroma;
    // Starting from the grey of this tone leaves a usable result even if no tried chroma fits.
    // From here on lo is zero or a chroma that fits, and hi is one that does not.
    Vec3 best = linearRgbAt(h, 0.0, y);
    for (int i = 0; i < 50; ++i) {
        const double mid = (lo + hi) / 2.0;
        const Vec3 rgb = linearRgbAt(h, mid, y);
        if (inGamut(rgb)) {
            lo = mid;
            best = rgb;
        } else {
            hi = mid;
        }
    }
    for (double &c : best)
        c = std::clamp(c, 0.0, 100.0);
    return fromLinearRgb(best);
}

SeedPalettes SeedPalettes::of(const QColor &seed)
{
    // Only the seed's hue is used, so a pale and a vivid seed of equal hue give the same palettes.
    // The tertiary hue is turned by 60 degrees, for example from 330 to 30, and the error palette
    // ignores the seed.
    const Hct h = Hct::fromColor(seed);
    return {TonalPalette(h.hue, 36.0),
            TonalPalette(h.hue, 16.0),
            TonalPalette(sanitizeDegrees(h.hue + 60.0), 24.0),
            TonalPalette(h.hue, 6.0),
            TonalPalette(h.hue, 8.0),
            TonalPalette(25.0, 84.0)};
}

ui::ColorScheme computeSchemeFromSeed(const QColor &seed, ui::Brightness brightness)
{
    const SeedPalettes p = SeedPalettes::of(seed);
    const bool dark = brightness == ui::Brightness::Dark;
    // Tones are given as light, then dark. Primary takes 40 or 80 and the content on it 100 or 20,
    // so each pair stays well apart in lightness in both modes.
    auto pick = [dark](const TonalPalette &palette, double light, double darkTone) {
        return palette.tone(dark ? darkTone : light);
    };
    ui::ColorScheme s;
    s.brightness = brightness;
    s.primary = pick(p.primary, 40, 80);
    s.onPrimary = pick(p.primary, 100, 20);
    s.primaryContainer = pick(p.primary, 90, 30);
    s.onPrimaryContainer = pick(p.primary, 10, 90);
    s.secondary = pick(p.secondary, 40, 80);
    s.onSecondary = pick(p.secondary, 100, 20);
    s.secondaryContainer = pick(p.secondary, 90, 30);
    s.onSecondaryContainer = pick(p.secondary, 10, 90);
    s.tertiary = pick(p.tertiary, 40, 80);
    s.onTertiary = pick(p.tertiary, 100, 20);
    s.tertiaryContainer = pick(p.tertiary, 90, 30);
    s.onTertiaryContainer = pick(p.tertiary, 10, 90);
    s.error = pick(p.error, 40, 80);
    s.onError = pick(p.error, 100, 20);
    s.errorContainer = pick(p.error, 90, 30);
    s.onErrorContainer = pick(p.error, 10, 90);
    s.surface = pick(p.neutral, 98, 6);
    s.onSurface = pick(p.neutral, 10, 90);
    s.onSurfaceVariant = pick(p.neutralVariant, 30, 80);
    // Containers step away from the surface, from 96 down to 90 in light and from 10 up to 22 in
    // dark; the lowest one goes the other way, to 100 and 4.
    s.surfaceContainerLowest = pick(p.neutral, 100, 4);
    s.surfaceContainerLow = pick(p.neutral, 96, 10);
    s.surfaceContainer = pick(p.neutral, 94, 12);
    s.surfaceContainerHigh = pick(p.neutral, 92, 17);
    s.surfaceContainerHighest = pick(p.neutral, 90, 22);
    s.outline = pick(p.neutralVariant, 50, 60);
    s.outlineVariant = pick(p.neutralVariant, 80, 30);
    s.inverseSurface = pick(p.neutral, 20, 90);
    s.onInverseSurface = pick(p.neutral, 95, 20);
    // The tones of primary, swapped between light and dark.
    s.inversePrimary = pick(p.primary, 80, 40);
    s.shadow = p.neutral.tone(0);
    s.scrim = p.neutral.tone(0);
    return s;
}

// Every theme built from a seed asks for its scheme, and each role solves its colour by bisection:
// the schemes already computed are kept. A scheme depends only on the seed's 8-bit red, green and
// blue and on the brightness, so those are the key (at most 32 are kept).
ui::ColorScheme schemeFromSeed(const QColor &seed, ui::Brightness brightness)
{
    static std::mutex mutex;
    static QCache<quint64, ui::ColorScheme> computed(32);
    // qRgb() sets the alpha byte to 255, so the seed's own alpha has no effect; the shift frees
    // the low byte for the brightness.
    const quint64 key = (quint64(qRgb(seed.red(), seed.green(), seed.blue())) << 8) | quint64(brightness);
    {
        const std::lock_guard lock(mutex);
        // The copy is made while the lock is held, because a later insert may evict and delete the
        // kept object.
        if (const ui::ColorScheme *kept = computed.object(key))
            return *kept;
    }
    // The slow computation runs outside the lock. Two threads may then compute the same scheme,
    // and the second insert merely replaces an equal one.
    ui::ColorScheme scheme = computeSchemeFromSeed(seed, brightness);
    const std::lock_guard lock(mutex);
    // The cache takes ownership of the new object, so the local copy is what gets returned.
    computed.insert(key, new ui::ColorScheme(scheme));
    return scheme;
}

} // namespace settings
