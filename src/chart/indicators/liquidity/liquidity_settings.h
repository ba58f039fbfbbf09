#pragma once
// The settings of the chart's liquidity overlay: one immutable value, held as a shared pointer and
// replaced whole on every change (the heatmap compares the object it last drew by identity), and
// its JSON form stored under the preference key "price_liquidity_settings". Also the heatmap's
// colour palettes and their sampling.
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace indicators {

struct LiquiditySettingsEdit;

struct LiquiditySettings {
    bool heatmap = true;
    bool ladder = true;
    double range = 2.0;  // percent: 1, 2 or 5
    int band = 1;        // 1, 2 or 5 buckets per row
    double minLevel = 0.0;  // 0, 1, 2 or 3 times the typical cell
    double clip = 2.0;      // percent: 1 to 5
    QString scale = QStringLiteral("glow");  // glow, heat, ocean, mono, custom
    QList<quint32> customColors;  // empty, or 2 to 5 ARGB colours
    quint32 bidColor = 0xFF4C8DFF;
    quint32 askColor = 0xFFF0883E;
    bool bids = true;
    bool asks = true;
    bool pulled = true;
    double pulledMultiple = 5.0;  // 3, 5 or 10
    double opacity = 0.6;         // 0.4, 0.6, 0.8 or 1.0

    // A new value with the fields the edit sets replaced: settings.copyWith({.band = 2}).
    LiquiditySettings copyWith(const LiquiditySettingsEdit &edit) const;

    friend bool operator==(const LiquiditySettings &, const LiquiditySettings &) = default;
};
using LiquiditySettingsPtr = std::shared_ptr<const LiquiditySettings>;

// One optional member per field; an absent member keeps the old value.
struct LiquiditySettingsEdit {
    std::optional<bool> heatmap = std::nullopt;
    std::optional<bool> ladder = std::nullopt;
    std::optional<double> range = std::nullopt;
    std::optional<int> band = std::nullopt;
    std::optional<double> minLevel = std::nullopt;
    std::optional<double> clip = std::nullopt;
    std::optional<QString> scale = std::nullopt;
    std::optional<QList<quint32>> customColors = std::nullopt;
    std::optional<quint32> bidColor = std::nullopt;
    std::optional<quint32> askColor = std::nullopt;
    std::optional<bool> bids = std::nullopt;
    std::optional<bool> asks = std::nullopt;
    std::optional<bool> pulled = std::nullopt;
    std::optional<double> pulledMultiple = std::nullopt;
    std::optional<double> opacity = std::nullopt;
};

// The one shared default value.
const LiquiditySettingsPtr &defaultLiquiditySettings();

// The allowed values of the number fields, in the order the settings sheet offers them.
inline constexpr double kLiquidityRangeChoices[] = {1.0, 2.0, 5.0};
inline constexpr int kLiquidityBandChoices[] = {1, 2, 5};
inline constexpr double kLiquidityMinLevelChoices[] = {0.0, 1.0, 2.0, 3.0};
inline constexpr double kLiquidityClipChoices[] = {1.0, 2.0, 3.0, 4.0, 5.0};
inline constexpr double kLiquidityPulledMultipleChoices[] = {3.0, 5.0, 10.0};
inline constexpr double kLiquidityOpacityChoices[] = {0.4, 0.6, 0.8, 1.0};
inline constexpr int kMinCustomLiquidityColors = 2;
inline constexpr int kMaxCustomLiquidityColors = 5;

// The palette names in the order the sheet offers them ("custom" last).
const QList<QString> &liquidityPaletteNames();
// The stops of a named palette ("glow", "heat", "ocean", "mono"), thin to heavy; empty for any
// other name.
QList<quint32> namedLiquidityPalette(const QString &name);
// The stops in use: the custom colours when the scale is "custom" and at least two are set, the
// named palette otherwise, and "heat" when neither applies.
QList<quint32> resolveLiquidityPalette(const LiquiditySettings &settings);

// A colour with its channels as fractions of 1.
struct LiquidityColorF {
    double a = 0, r = 0, g = 0, b = 0;
    quint32 toArgb() const;
};
// The palette sampled at a position clamped to [0, 1], channel by channel between the two
// neighbouring stops; transparent black without stops, the only stop with one.
LiquidityColorF paletteColorFAt(const QList<quint32> &stops, double position);
quint32 paletteColorAt(const QList<quint32> &stops, double position);

} // namespace indicators
