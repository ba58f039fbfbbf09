#pragma once
// The preference keys that one widget writes for another: the Market Brief's jumps leave the
// coin, timeframe and view for Price/OI, Trend Tracker, Scanner Intelligence and Market Pulse
// under these keys before it opens them. Keys made personal per account go through
// userScopedPrefKey (widget_kit/preference_scope.h); the others are the same for every user.

namespace widget_kit {

namespace pref {
// Per account.
inline constexpr char kPriceOiSymbol[] = "dashboard_price_oi_symbol";
inline constexpr char kPriceOiTimeframe[] = "dashboard_price_oi_timeframe";
inline constexpr char kPriceOiView[] = "dashboard_price_oi_view";
inline constexpr char kPriceOiSummaryIntroduced[] = "dashboard_price_oi_summary_introduced_v1";
inline constexpr char kTrendTrackerView[] = "dashboard_trend_tracker_view";
inline constexpr char kTrendTrackerSymbol[] = "dashboard_trend_tracker_symbol";
inline constexpr char kTrendTrackerDirection[] = "dashboard_trend_tracker_direction";
inline constexpr char kTrendTrackerStatus[] = "dashboard_trend_tracker_status";
inline constexpr char kTrendTrackerLifecycle[] = "dashboard_trend_tracker_lifecycle";
inline constexpr char kTrendTrackerChangedWithin[] = "dashboard_trend_tracker_changed_within";
// Trend Tracker's own, beside the six the Market Brief writes.
inline constexpr char kTrendTrackerWindow[] = "dashboard_trend_tracker_window";
inline constexpr char kTrendTrackerSort[] = "dashboard_trend_tracker_sort_v3";
inline constexpr char kTrendTrackerShowLegend[] = "dashboard_trend_tracker_show_legend";
// The same for every user of the device.
inline constexpr char kScannerIntelligencePreferences[] = "scanner_intelligence_preferences_v2";
inline constexpr char kMarketPulseViewPref[] = "dashboard_market_pulse_view";
} // namespace pref

} // namespace widget_kit
