#pragma once
// The settings of the chart's liquidity overlay: one immutable value, held as a shared pointer and
// replaced whole on every change (the heatmap compares the object it last drew by identity), and
// its JSON form stored under the preference key "price_liquidity_settings".
#include <QList>
#include <QString>

#include <memory>

namespace indicators {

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

    friend bool operator==(const LiquiditySettings &, const LiquiditySettings &) = default;
};
using LiquiditySettingsPtr = std::shared_ptr<const LiquiditySettings>;

// The one shared default value.
const LiquiditySettingsPtr &defaultLiquiditySettings();

} // namespace indicators
