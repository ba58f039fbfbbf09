#pragma once
// The plain records of VIRE Dozazo Rizevazo (the scanner's signal history of one coin): its three
// modes, the query of GET /dashboard/scanner-signal-history, the eight stored choices, the
// request key, the overlay flags every copy of the widget shares, and the lenient readers of the
// reply (row lists, text lists, the timestamp key that joins rows, prices, events and trades).
#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace sig {

// In switch order; the name ("breadth", "signals", "macd") is what is stored and sent as `mode`.
enum class HistoryMode { breadth, timeline, macd };
inline constexpr std::array<HistoryMode, 3> kHistoryModes{HistoryMode::breadth, HistoryMode::timeline, HistoryMode::macd};
QString historyModeName(HistoryMode mode);
std::optional<HistoryMode> historyModeFromName(const QString &name);

// The held reply: replaced whole by a full load or a merged older page, compared by pointer.
using HeldHistory = std::shared_ptr<const json::Object>;

// The reply of one load as the apply step reads it; the whole reply stays shared in `held` for the
// views, and an older page is merged into it.
struct SignalHistoryReply {
    std::optional<QString> symbol;
    std::optional<QString> timeframe;
    QStringList availableTimeframes;
    bool hasMore = false;
    HeldHistory held;
};
SignalHistoryReply readSignalHistoryReply(json::Object reply);

// What the dashboard hands over to open MACD Profiles on a coin and timeframe.
struct SignalHistoryFocusRequest {
    QString symbol;
    QString timeframe;
    bool operator==(const SignalHistoryFocusRequest &) const = default;
};

// The MACD overlays: price, signal events and divergences, workspace trades.
struct HistoryOverlayFlags {
    bool showPrice = true;
    bool showEvents = false;
    bool showTrades = true;
    bool operator==(const HistoryOverlayFlags &) const = default;
};

inline const QString kDefaultHistoryTimeframe = QStringLiteral("15m");
inline constexpr int kDefaultHistoryWindowHours = 24;

// The stored choices as restored: a field without a stored value is left out.
struct StoredHistoryPreferences {
    HistoryMode mode = HistoryMode::macd;
    QString symbol;
    QString timeframe = kDefaultHistoryTimeframe;
    int windowHours = kDefaultHistoryWindowHours;
    std::optional<bool> showPrice;
    std::optional<bool> showEvents;
    std::optional<bool> showTrades;
    bool showLegend = true;
};

// The preference keys (each is made personal with widget_kit::userScopedPrefKey).
namespace history_pref {
inline constexpr char kMode[] = "dashboard_signal_history_mode";
inline constexpr char kSymbol[] = "dashboard_signal_history_symbol";
inline constexpr char kTimeframe[] = "dashboard_signal_history_timeframe";
inline constexpr char kWindowHours[] = "dashboard_signal_history_window_hours";
inline constexpr char kShowPrice[] = "dashboard_signal_history_show_price";
inline constexpr char kShowEvents[] = "dashboard_signal_history_show_events";
inline constexpr char kShowTrades[] = "dashboard_signal_history_show_trades";
inline constexpr char kShowLegend[] = "dashboard_signal_history_show_legend";
} // namespace history_pref

// A stored window counts only when it is 6, 24 or 168; a mode only when it names one.
int restoredWindowHours(std::optional<qint64> stored);
HistoryMode restoredMode(const std::optional<QString> &stored);

// "<mode>|<symbol>|<timeframe>|<window>|<time zone>".
QString historyRequestKey(HistoryMode mode, const QString &symbol, const QString &timeframe, int windowHours,
                          const QString &timezone);

// The timestamp key: the value's text trimmed, its first 16 characters (date, hour and minute).
QString timestampKey(const json::Value *value);
// The entries of a list that are objects (pointers into the value); nothing for a non-list.
QList<const json::Object *> historyRecordList(const json::Value *value);
// Exactly JSON true.
bool isJsonTrue(const json::Value *value);
} // namespace sig
