#pragma once
// What a price chart remembers on the device: its keys (each followed by the user suffix), the
// values a save writes and a load reads, the rules that clean saved indicator lists, the order of
// shortcut uploads, and the small preferences of the chart's watch-list side panel.
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class PreferenceStore;
}

namespace chart {

namespace prefkey {
inline constexpr char kSymbol[] = "dashboard_price_candles_symbol";
inline constexpr char kTimeframe[] = "dashboard_price_candles_timeframe";
inline constexpr char kIndicators[] = "dashboard_price_candles_indicators";
inline constexpr char kPanelOrder[] = "dashboard_price_candles_panel_order";
inline constexpr char kShowReadout[] = "dashboard_price_candles_show_readout";
inline constexpr char kTakerDivergences[] = "dashboard_price_candles_taker_divergences";
inline constexpr char kTabs[] = "dashboard_price_candles_tabs";
inline constexpr char kWatchPanel[] = "dashboard_price_candles_watch_panel";
inline constexpr char kShortcuts[] = "dashboard_price_candles_shortcuts";
inline constexpr char kShortcutsUnsynced[] = "dashboard_price_candles_shortcuts_unsynced";
inline constexpr char kLiquiditySettings[] = "price_liquidity_settings";
// Shared by every user of the device (no suffix).
inline constexpr char kTourSeen[] = "price_chart_tour_seen";
inline constexpr char kWatchListSort[] = "my_chart_watch_list_sort";
inline constexpr char kWatchListExpanded[] = "my_chart_watch_list_expanded";
} // namespace prefkey

// The account setting that carries the indicator shortcuts.
inline constexpr char kShortcutsSetting[] = "price_action.indicator_shortcuts";

inline constexpr int kMaxCoinTabs = 10;
inline constexpr int kMaxShortcuts = 20;

// What one save writes, read from the chart at the time of the call.
struct ChartPreferenceSnapshot {
    std::optional<QString> symbol;
    std::optional<QString> timeframe;
    QStringList indicators;  // sorted ascending
    QStringList panelOrder;  // the panels switched on, in panel order
    std::optional<QStringList> shortcuts;  // sorted ascending
    bool showReadout = true;
    bool takerDivergences = false;
    QStringList coinTabs;
    bool watchPanelVisible = true;
};

// Writes, in this order: readout, divergences, tabs, watch panel, indicators, panel order, then
// the shortcuts, symbol and timeframe when set. A failure stops the remaining writes (it throws).
void writeChartPreferences(platform::PreferenceStore &store, const QString &suffix, const ChartPreferenceSnapshot &values);

// What a load read, cleaned.
struct SavedChartPreferences {
    std::optional<QString> symbol;     // an empty text counts as absent
    std::optional<QString> timeframe;  // "1M", "3M" and "1y" open as "1w"
    std::optional<QStringList> indicators;  // absent when no list was saved
    QStringList panelOrder;
    bool showReadout = true;
    bool takerDivergences = false;
    QStringList coinTabs;  // first 10
    bool watchPanelVisible = true;
    std::optional<QStringList> shortcuts;  // known ids, first 20; absent when nothing was saved
};
SavedChartPreferences readChartPreferences(const platform::PreferenceStore &store, const QString &suffix);

// Saved indicator ids: "oiDelta" read as "oi", unknown ids dropped, each once, in saved order.
QStringList cleanSavedIndicators(const QStringList &saved);
// The saved panel order kept to panel ids that are switched on, each once, then every other panel
// switched on, in canonical panel order.
QStringList rebuildPanelOrder(const QStringList &savedOrder, const QStringList &indicators);
// Known ids, each once, the first 20.
QStringList cleanShortcuts(const QStringList &ids);
// A saved timeframe as the chart opens it: nothing for an empty text, "1w" for "1M", "3M", "1y".
std::optional<QString> openedTimeframe(const std::optional<QString> &saved);
// The shortcuts as uploaded: overlays in upload order, then panels in canonical panel order.
QStringList shortcutUploadList(const QStringList &shortcuts);

// ---- The watch-list side panel ----
enum class WatchListSortColumn { Symbol, Price, Change };
struct WatchListSort {
    std::optional<WatchListSortColumn> column;
    bool descending = false;
    friend bool operator==(const WatchListSort &, const WatchListSort &) = default;
};
// "symbol", "price" or "change".
QString watchListColumnName(WatchListSortColumn column);
// "price:desc" and the like; an unknown column gives no sort.
WatchListSort parseWatchListSort(const QString &text);
// Nothing when unsorted.
std::optional<QString> watchListSortText(const WatchListSort &sort);
// A tap on a column: another column sorts in its default direction (ascending for the symbol,
// descending for price and change); the sort column in its default direction reverses; reversed,
// the sort goes away.
WatchListSort cycleWatchListSort(const WatchListSort &current, WatchListSortColumn tapped);
// Stores the sort (removing the key when unsorted).
void storeWatchListSort(platform::PreferenceStore &store, const WatchListSort &sort);

} // namespace chart
