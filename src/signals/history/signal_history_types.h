#pragma once
// The plain records of VIRE Dozazo Rizevazo (the scanner's signal history of one coin): its three
// modes, the query of GET /dashboard/scanner-signal-history, the eight stored choices, the
// request key, the overlay flags every copy of the widget shares, and the lenient readers of the
// reply (row lists, text lists, the timestamp key that joins rows, prices, events and trades).
#include "core/json.h"
#include "signal_vocabulary/signal_keys.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace sig {

// In switch order; the name ("breadth", "signals", "macd") is what is stored and sent as `mode`.
enum class HistoryMode { breadth, timeline, macd };
inline constexpr std::array<HistoryMode, 3> kHistoryModes{HistoryMode::breadth, HistoryMode::timeline, HistoryMode::macd};
QString historyModeName(HistoryMode mode);
std::optional<HistoryMode> historyModeFromName(const QString &name);

// A reply as it came, shared by its record and the pages merged into it.
using HistoryReplyJson = std::shared_ptr<const json::Object>;

// One row of the Signal Timeline or the Market Breadth as their charts read it: a missing or
// non-numeric number reads 0, a `timestamp` that is not a text reads "".
struct HistoryBiasRow {
    QString timestamp;
    // The `trend` as a text (nothing when missing or null) and as a value to format.
    std::optional<QString> trendText;
    SignalValue trend;
    double confidence = 0;
    double price = 0;
    double rsi = 0;
    SignalValue macdTag;
    double bullish = 0;
    double neutral = 0;
    double bearish = 0;
    double breadthTotal() const { return bullish + neutral + bearish; }
};
using HistoryBiasRows = std::vector<HistoryBiasRow>;
// The object rows of the reply's `data` (nothing when it is not a list).
HistoryBiasRows readHistoryBiasRows(const json::Object &reply);

// The MACD rows of a held reply as the insight tiles read them: its `data` entries that are objects
// (oldest first) and its `profiles` as texts, with the reply they point into kept. Their readings
// are read where they are needed: the insights walk back from the newest row only as far as they
// must, so reading every row up front would cost them many times over.
struct MacdHistoryRows {
    HistoryReplyJson held;
    QList<const json::Object *> rows;
    QStringList profiles;
};
std::shared_ptr<const MacdHistoryRows> readMacdHistoryRows(HistoryReplyJson held);

// A strategy trade of a MACD reply's `trade_events` (its object entries): the time keys of its
// entry and exit (timestampKey: "" when missing), its pnl when a number or a numeric text, and
// whether its direction, trimmed and upper-cased, is LONG.
struct MacdTrade {
    QString entryKey;
    QString exitKey;
    std::optional<double> pnl;
    bool isLong = false;
};
std::vector<MacdTrade> readMacdTrades(const json::Object &reply);

// The reply of one load (or a held reply with an older page merged in) as the apply step reads
// it: what the filters, the header and the paging read, its rows read once for the bias charts,
// and the MACD rows, which keep the reply itself for the MACD views and the next merge.
struct SignalHistoryReply {
    std::optional<QString> symbol;
    std::optional<QString> timeframe;
    std::optional<QString> lastUpdated;
    QStringList availableSymbols;
    QStringList availableTimeframes;
    bool hasMore = false;
    // The entries of `data` (0 when it is not a list), objects or not.
    int dataLength = 0;
    // The first row's `timestamp_ms` when it is a number: where an older page ends.
    std::optional<qint64> oldestTimeMs;
    std::shared_ptr<const HistoryBiasRows> biasRows;
    std::shared_ptr<const MacdHistoryRows> macdRows;

    // The object rows of `data` and the `profiles` texts.
    int rowCount() const { return int(macdRows->rows.size()); }
    const QStringList &profiles() const { return macdRows->profiles; }
    const json::Object &reply() const { return *macdRows->held; }
};
// `biasRows`, when given, are the reply's rows read already (a merge on a worker reads them).
SignalHistoryReply readSignalHistoryReply(json::Object reply, std::shared_ptr<const HistoryBiasRows> biasRows = nullptr);
// The held reply: replaced whole by a full load or a merged older page, compared by pointer.
using HeldHistory = std::shared_ptr<const SignalHistoryReply>;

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

// A row's `timestamp` when it is a text, else "".
QString historyTimestampOf(const json::Object &row);
// The timestamp key: the value's text trimmed, its first 16 characters (date, hour and minute).
QString timestampKey(const json::Value *value);
// The entries of a list that are objects (pointers into the value); nothing for a non-list.
QList<const json::Object *> historyRecordList(const json::Value *value);
// Exactly JSON true.
bool isJsonTrue(const json::Value *value);
} // namespace sig
