#pragma once
// Which colour means rising, the chart colour roles with their stored keys, groups and defaults,
// and the clash test that keeps a role's colour apart from the user's up and down colours.
// Colours are 32-bit ARGB values (alpha in the top byte).
#include <QColor>
#include <QString>

#include <optional>

namespace settings {

using Argb = quint32;

inline constexpr Argb kBaseGreen = 0xFF4CAF50;
inline constexpr Argb kBaseRed = 0xFFEF5350;
inline constexpr Argb kPresetBlue = 0xFF2196F3;
inline constexpr Argb kPresetOrange = 0xFFFF9800;
// The SMC overlay's colour of setups closed by time or expired.
inline constexpr Argb kSmcNeutral = 0xFFBDBDBD;

// The fallback shades of the evidence panels (forecasts, measured follow-through): green and red
// per theme brightness, and the caution role's fallback.
inline constexpr Argb kPanelGreenDark = 0xFF66BB6A;
inline constexpr Argb kPanelGreenLight = 0xFF2E7D32;
inline constexpr Argb kPanelRedDark = 0xFFE57373;
inline constexpr Argb kPanelRedLight = 0xFFC62828;
inline constexpr Argb kPanelCautionDark = 0xFFFFD54F;
inline constexpr Argb kPanelCautionLight = 0xFFFF6F00;

enum class RisingColor { Green, Red };
QString risingColorName(RisingColor c);  // "green", "red"
std::optional<RisingColor> risingColorFromName(const QString &name);

enum class ChartColorGroup { Direction, Status, Lines, Events, Trades, Profiles, MyChart };
inline constexpr int kChartColorGroupCount = 7;
QString chartColorGroupName(ChartColorGroup g);  // "direction", ..., "myChart"

// The colour roles, in index order.
enum class ChartColor {
    Up, Down,
    Neutral, Caution, Warning, Special, Info,
    PriceLine, OpenInterestLine, ConfidenceLine, OiNewLongs, OiNewShorts, OiShortCovering, OiLongLiquidation,
    ConfirmLong, ConfirmShort, SignalExit, Pullback, EarlyWatch, BullishDivergence, BearishDivergence,
    TradeEntry, TradeExit, TradeProfit, TradeLoss, TradeOpen,
    Profile1, Profile2, Profile3, Profile4,
    MovingAverage1, MovingAverage2, MovingAverage3, Ema2, Ema3, Bollinger, MacdLine, MacdSignal, Bbi, Rsi, Sar,
    Donchian, OpenInterest, Keltner, Tenkan, Basis, WilliamsVixFix, TopAccounts, TopPositions, SmcGap, SmcEntry,
};
inline constexpr int kChartColorCount = 51;

struct ChartColorInfo {
    const char *name;  // "priceLine"
    const char *key;   // "lp": its key in the stored JSON
    ChartColorGroup group;
    Argb defaultColor; // 0: none, the role follows the rising or falling colour
    bool hasDefault() const { return defaultColor != 0; }
};

const ChartColorInfo &chartColorInfo(ChartColor role);
inline ChartColor chartColorAt(int index) { return ChartColor(index); }
QString chartColorName(ChartColor role);
// The roles whose default is the falling colour.
bool followsFallingColor(ChartColor role);

// The choices of the preferences page, derived from the preferences and never stored.
enum class ColorPreset { GreenUp, RedUp, BlueOrange, Custom };
QString colorPresetName(ColorPreset p);  // "greenUp", "redUp", "blueOrange", "custom"

// Both HSL saturations at least 0.35, both lightnesses at least 0.3, and hues less than 28
// degrees apart along the shorter arc.
bool colorsClash(Argb a, Argb b);
inline bool colorsClash(const QColor &a, const QColor &b) { return colorsClash(Argb(a.rgba()), Argb(b.rgba())); }

// The HSL figures the clash test reads, for colours compared many times.
struct ClashProfile {
    float hue = 0;     // degrees, 0..360
    bool vivid = false; // saturation >= 0.35 and lightness >= 0.3
};
ClashProfile clashProfile(Argb c);
bool profilesClash(const ClashProfile &a, const ClashProfile &b);

// The colours tried, in order, when a role's colour clashes with a trend colour.
struct ColorAlternatives {
    Argb colors[3];
};
const ColorAlternatives &chartColorAlternatives(ChartColor role);

class ColorPreferences;

// Which colour means rising, with the caller's own green and red shades: the user's custom up
// and down colours win over both.
class MarketColorScheme {
public:
    MarketColorScheme() = default;
    // `prefs` supplies the custom up and down colours; null: the current preferences.
    explicit MarketColorScheme(RisingColor rising, const ColorPreferences *prefs = nullptr)
        : m_rising(rising), m_prefs(prefs) {}

    RisingColor risingColor() const { return m_rising; }
    QColor upColor(const QColor &greenVariant, const QColor &redVariant) const;
    QColor downColor(const QColor &greenVariant, const QColor &redVariant) const;
    QColor resolvedUpColor() const;
    QColor resolvedDownColor() const;

    bool operator==(const MarketColorScheme &o) const { return m_rising == o.m_rising; }

private:
    RisingColor m_rising = RisingColor::Green;
    const ColorPreferences *m_prefs = nullptr;
};

// The evidence panels' rising and falling colours for the theme brightness (the user's custom
// colours win), and their caution colour (the caution role, with the panel fallback).
QColor panelUpColor(const MarketColorScheme &scheme, bool dark);
QColor panelDownColor(const MarketColorScheme &scheme, bool dark);
QColor panelCautionColor(bool dark);

// Chart role `oiNewLongs` (default the rising colour) and `oiLongLiquidation` (default the
// falling colour): the price/OI classes of the chart and the Price/OI views.
QColor newLongsColor();
QColor longLiquidationColor();

} // namespace settings
