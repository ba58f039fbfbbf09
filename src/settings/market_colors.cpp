/*
 * Describes the chart colour roles and settles which colour stands for rising and falling. A
 * role's number is its row in one constant table, which gives its name, stored key, group and
 * default colour. MarketColorScheme asks the preferences for a custom colour first and otherwise
 * picks between the caller's green and red shade; the panel functions build on it with shades for
 * the theme brightness. The clash test reduces colours to a hue and a vivid flag, and a list of
 * alternatives per role offers replacements.
 */
#include "settings/market_colors.h"

#include "settings/color_preferences.h"

#include <algorithm>
#include <cmath>

namespace settings {
namespace {

using G = ChartColorGroup;

// The rows must stand in the order of ChartColor, because chartColorInfo uses the role as the
// index. The short keys are the ones in the stored JSON, so a changed key no longer finds the
// colours saved under it. A default of 0 means that the role follows a trend colour; if that is
// the falling one, the role must also be listed in followsFallingColor.
constexpr ChartColorInfo kChartColorTable[kChartColorCount] = {
    {"up", "u", G::Direction, 0},
    {"down", "d", G::Direction, 0},
    {"neutral", "n", G::Status, 0xFF9E9E9E},
    {"caution", "c", G::Status, 0xFFFFC107},
    {"warning", "w", G::Status, 0xFFFF9800},
    {"special", "s", G::Status, 0xFF7C4DFF},
    {"info", "i", G::Status, 0xFF03A9F4},
    {"priceLine", "lp", G::Lines, 0xFF00BCD4},
    {"openInterestLine", "lo", G::Lines, 0xFFFFC107},
    {"confidenceLine", "lc", G::Lines, 0xFFA78BFA},
    {"oiNewLongs", "on", G::Lines, 0},
    {"oiNewShorts", "os", G::Lines, 0xFFFFA726},
    {"oiShortCovering", "oc", G::Lines, 0xFF42A5F5},
    {"oiLongLiquidation", "ol", G::Lines, 0},
    {"confirmLong", "el", G::Events, 0},
    {"confirmShort", "es", G::Events, 0},
    {"signalExit", "ex", G::Events, 0xFFFF6E40},
    {"pullback", "ep", G::Events, 0xFF607D8B},
    {"earlyWatch", "ew", G::Events, 0xFFFFC107},
    {"bullishDivergence", "eb", G::Events, 0xFFE040FB},
    {"bearishDivergence", "ed", G::Events, 0xFF673AB7},
    {"tradeEntry", "te", G::Trades, 0xFF40C4FF},
    {"tradeExit", "tx", G::Trades, 0xFFFF6E40},
    {"tradeProfit", "tp", G::Trades, 0},
    {"tradeLoss", "tl", G::Trades, 0},
    {"tradeOpen", "to", G::Trades, 0xFF607D8B},
    {"profile1", "m1", G::Profiles, 0xFF16D4E0},
    {"profile2", "m2", G::Profiles, 0xFF3762FA},
    {"profile3", "m3", G::Profiles, 0xFF9B50FA},
    {"profile4", "m4", G::Profiles, 0xFFF545E3},
    {"movingAverage1", "c1", G::MyChart, 0xFFFFA726},
    {"movingAverage2", "c2", G::MyChart, 0xFF42A5F5},
    {"movingAverage3", "c3", G::MyChart, 0xFFBA68C8},
    {"ema2", "c4", G::MyChart, 0xFFF06292},
    {"ema3", "c5", G::MyChart, 0xFF26C6DA},
    {"bollinger", "c6", G::MyChart, 0xFFBDBDBD},
    {"macdLine", "c7", G::MyChart, 0xFFFFA726},
    {"macdSignal", "c8", G::MyChart, 0xFF42A5F5},
    {"bbi", "c9", G::MyChart, 0xFFFFCA28},
    {"rsi", "ca", G::MyChart, 0xFFBA68C8},
    {"sar", "cb", G::MyChart, 0xFFE0E0E0},
    {"donchian", "cc", G::MyChart, 0xFF9575CD},
    {"openInterest", "cd", G::MyChart, 0xFF29B6F6},
    {"keltner", "ce", G::MyChart, 0xFF7986CB},
    {"tenkan", "cf", G::MyChart, 0xFF448AFF},
    {"basis", "cg", G::MyChart, 0xFFBA68C8},
    {"williamsVixFix", "ch", G::MyChart, 0xFFBDBDBD},
    {"topAccounts", "ci", G::MyChart, 0xFFFF9800},
    {"topPositions", "cj", G::MyChart, 0xFFD84BC6},
    {"smcGap", "ck", G::MyChart, 0xFFFFA726},
    {"smcEntry", "cm", G::MyChart, 0xFF42A5F5},
};

// The three lists hold the same colours and differ in the order in which they are tried.
constexpr ColorAlternatives kCoolFirstAlternatives = {{0xFF00BFA5, 0xFF7CB342, 0xFFEC407A}};
constexpr ColorAlternatives kGreenFirstAlternatives = {{0xFF7CB342, 0xFF00BFA5, 0xFFEC407A}};
constexpr ColorAlternatives kPinkFirstAlternatives = {{0xFFEC407A, 0xFF00BFA5, 0xFF7CB342}};

// The comments on colorsClash and ClashProfile in the header repeat these limits and must change
// with them.
constexpr float kClashMinSaturation = 0.35f;
constexpr float kClashMinLightness = 0.3f;
constexpr float kClashMaxHueDistance = 28.0f;

} // namespace

QString risingColorName(RisingColor c) { return c == RisingColor::Red ? QStringLiteral("red") : QStringLiteral("green"); }

// The match is exact, so "Red" gives nullopt and leaves the choice of a default to the caller.
std::optional<RisingColor> risingColorFromName(const QString &name)
{
    if (name == QLatin1String("green"))
        return RisingColor::Green;
    if (name == QLatin1String("red"))
        return RisingColor::Red;
    return std::nullopt;
}

QString chartColorGroupName(ChartColorGroup g)
{
    switch (g) {
    case G::Direction: return QStringLiteral("direction");
    case G::Status: return QStringLiteral("status");
    case G::Lines: return QStringLiteral("lines");
    case G::Events: return QStringLiteral("events");
    case G::Trades: return QStringLiteral("trades");
    case G::Profiles: return QStringLiteral("profiles");
    case G::MyChart: return QStringLiteral("myChart");
    }
    return {};
}

// There is no range check: the role must lie in 0 to kChartColorCount - 1. This matters for roles
// made by chartColorAt, which casts its index unchecked.
const ChartColorInfo &chartColorInfo(ChartColor role) { return kChartColorTable[int(role)]; }

QString chartColorName(ChartColor role) { return QString::fromLatin1(chartColorInfo(role).name); }

bool followsFallingColor(ChartColor role)
{
    return role == ChartColor::Down || role == ChartColor::ConfirmShort || role == ChartColor::TradeLoss
        || role == ChartColor::OiLongLiquidation;
}

QString colorPresetName(ColorPreset p)
{
    switch (p) {
    case ColorPreset::GreenUp: return QStringLiteral("greenUp");
    case ColorPreset::RedUp: return QStringLiteral("redUp");
    case ColorPreset::BlueOrange: return QStringLiteral("blueOrange");
    case ColorPreset::Custom: return QStringLiteral("custom");
    }
    return {};
}

// Converts RGB to HSL and ignores alpha. For 0xFF4CAF50 the channels are 76, 175 and 80: green is
// the largest, so the hue is 60 * (4 / 99 + 2), about 122 degrees. The lightness is about 0.49 and
// the saturation about 0.39, so the colour is vivid.
ClashProfile clashProfile(Argb c)
{
    const float r = float((c >> 16) & 0xFF) / 255.0f;
    const float g = float((c >> 8) & 0xFF) / 255.0f;
    const float b = float(c & 0xFF) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    const float lightness = (max + min) / 2;
    float hue = 0;
    // Equal channels mean a grey, which has no hue; the test also avoids a division by zero.
    if (delta > 0) {
        if (max == r)
            hue = 60 * std::fmod((g - b) / delta, 6.0f);
        else if (max == g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
        // std::fmod keeps the sign, so a red with more blue than green comes out negative:
        // 0xFFEC407A gives about -20 degrees, which becomes 340.
        if (hue < 0)
            hue += 360;
    }
    // White has lightness 1, which would make the divisor zero.
    const float saturation = lightness >= 1.0f
        ? 0.0f
        : std::clamp(delta / (1.0f - std::fabs(2 * lightness - 1)), 0.0f, 1.0f);
    return {hue, saturation >= kClashMinSaturation && lightness >= kClashMinLightness};
}

bool profilesClash(const ClashProfile &a, const ClashProfile &b)
{
    // A pale, greyish or dark colour counts as distinct from all others, however close the hues
    // are.
    if (!a.vivid || !b.vivid)
        return false;
    float d = std::fabs(a.hue - b.hue);
    // Hues lie on a circle: 350 and 10 differ by 340, which becomes 20 and is a clash. A distance
    // of exactly 28 is not.
    if (d > 180)
        d = 360 - d;
    return d < kClashMaxHueDistance;
}

bool colorsClash(Argb a, Argb b) { return profilesClash(clashProfile(a), clashProfile(b)); }

const ColorAlternatives &chartColorAlternatives(ChartColor role)
{
    switch (role) {
    case ChartColor::Info:
    case ChartColor::TradeEntry:
    case ChartColor::OiShortCovering:
    case ChartColor::PriceLine:
        return kCoolFirstAlternatives;
    case ChartColor::Caution:
    case ChartColor::EarlyWatch:
    case ChartColor::OpenInterestLine:
        return kGreenFirstAlternatives;
    default:
        return kPinkFirstAlternatives;
    }
}

namespace {
// Runs at each colour request, not when the scheme is built, so a scheme without its own
// preferences follows the ones current at that moment. The result can be null, which the callers
// check.
const ColorPreferences *schemeSource(const ColorPreferences *p) { return p ? p : currentColorPreferences(); }
} // namespace

QColor MarketColorScheme::upColor(const QColor &greenVariant, const QColor &redVariant) const
{
    if (const ColorPreferences *p = schemeSource(m_prefs))
        if (auto custom = p->customRoleColor(ChartColor::Up))
            return *custom;
    return m_rising == RisingColor::Green ? greenVariant : redVariant;
}

// Takes the shades in the same order as upColor, green first, and does the swap itself. With red
// rising, upColor returns the red shade and this the green one.
QColor MarketColorScheme::downColor(const QColor &greenVariant, const QColor &redVariant) const
{
    if (const ColorPreferences *p = schemeSource(m_prefs))
        if (auto custom = p->customRoleColor(ChartColor::Down))
            return *custom;
    return m_rising == RisingColor::Green ? redVariant : greenVariant;
}

QColor MarketColorScheme::resolvedUpColor() const { return upColor(QColor::fromRgba(kBaseGreen), QColor::fromRgba(kBaseRed)); }

QColor MarketColorScheme::resolvedDownColor() const
{
    return downColor(QColor::fromRgba(kBaseGreen), QColor::fromRgba(kBaseRed));
}

namespace {
QColor panelGreen(bool dark) { return QColor::fromRgba(dark ? kPanelGreenDark : kPanelGreenLight); }
QColor panelRed(bool dark) { return QColor::fromRgba(dark ? kPanelRedDark : kPanelRedLight); }
} // namespace

QColor panelUpColor(const MarketColorScheme &scheme, bool dark)
{
    return scheme.upColor(panelGreen(dark), panelRed(dark));
}

QColor panelDownColor(const MarketColorScheme &scheme, bool dark)
{
    return scheme.downColor(panelGreen(dark), panelRed(dark));
}

// The brightness selects the fallback handed to the role lookup.
QColor panelCautionColor(bool dark)
{
    return chartRoleColor(ChartColor::Caution, QColor::fromRgba(dark ? kPanelCautionDark : kPanelCautionLight));
}

// The table gives this role no colour of its own, and it is missing from followsFallingColor, so
// it counts as a rising role. The long liquidation role below is listed there and falls.
QColor newLongsColor()
{
    return chartRoleColor(ChartColor::OiNewLongs);
}

QColor longLiquidationColor()
{
    return chartRoleColor(ChartColor::OiLongLiquidation);
}

} // namespace settings
