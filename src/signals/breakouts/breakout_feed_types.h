#pragma once
// The breakout feed's records and pure rules: what the Scanner Intelligence page hands the feed,
// the saved settings' keys, the reply's choice lists with their built-in fall-backs, the shown
// filter values, the lifecycle and direction vocabulary and the texts of an episode's numbers.
#include "core/json.h"
#include "signal_vocabulary/signal_keys.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
namespace l10n { class AppLocalizations; }
namespace widget_kit { class LinkedCoinSource; }

namespace sig {

// What the page hands the feed; the page builds a new one whenever one of these changes.
struct BreakoutFeedView {
    // The page's refresh counter: a new value loads.
    int refreshTick = 0;
    // The dashboard's busy flag; absent off the dashboard.
    std::function<void(bool)> onLoadingChanged;
    // The symbol link of an episode card.
    std::function<void(const QString &)> onOpenSymbol;
    bool showLegend = true;
    QString symbol = QStringLiteral("ALL");
    std::optional<QString> timeframe;
    QStringList symbols;
    std::function<void(const QString &)> onSymbolChanged;
    std::function<void(const QString &)> onTimeframeChanged;
    // The shared coin that a chosen symbol (not "ALL") is linked to; may be null.
    widget_kit::LinkedCoinSource *linkedCoin = nullptr;
    // The Open-in-My-Chart button of a card (symbol, timeframe, icon size); no button without it.
    std::function<QWidget *(const QString &, const std::optional<QString> &, int)> makeChartButton;
};

namespace breakout_pref {
inline constexpr char kWindow[] = "dashboard_breakout_feed_window";
inline constexpr char kSymbol[] = "dashboard_breakout_feed_symbol";
inline constexpr char kDirection[] = "dashboard_breakout_feed_direction";
inline constexpr char kTimeframe[] = "dashboard_breakout_feed_timeframe";
inline constexpr char kStatus[] = "dashboard_breakout_feed_status";
inline constexpr char kLegend[] = "dashboard_breakout_feed_legend";
} // namespace breakout_pref

inline const QString kAllFilter = QStringLiteral("ALL");

// The choice lists of a reply (or of no reply), each its built-in list when the key is missing.
struct BreakoutChoices {
    QList<int> windows;
    QStringList timeframes;
    QStringList directions;
    QStringList statuses;
};
BreakoutChoices breakoutChoices(const json::Object *reply);

// The filter values the bar shows: a value its list lacks shows the list's first entry ("ALL"
// for the status and the symbol).
struct BreakoutShownFilters {
    QString symbol;
    QString timeframe;
    QString direction;
    QString status;
    std::optional<int> window;
};
struct BreakoutFilters {
    int windowHours = 24;
    QString symbol = kAllFilter;
    QString direction = kAllFilter;
    QString timeframe = QStringLiteral("15m");
    QString status = kAllFilter;
};
BreakoutShownFilters breakoutShownFilters(const BreakoutFilters &filters, const BreakoutChoices &choices,
                                          const QStringList &symbolList);

// One episode as its card shows it. A number the reply leaves out or sends as null is absent.
struct BreakoutEpisode {
    QString symbol;
    QString timeframe;
    // Empty when missing or null.
    QString direction;
    // See episodeStatus.
    QString status;
    std::optional<QString> detectedAt;
    SignalValue price;
    SignalValue breakoutLevel;
    SignalValue currentPrice;
    std::optional<double> levelDistancePct;
    std::optional<qint64> ageMinutes;
    std::optional<double> mfePct;
    std::optional<double> maePct;
    qint64 eventCount = 0;
    std::optional<double> volumeExpansionRatio;
    std::optional<double> atrExpansionRatio;
    std::optional<double> confidence;
    QStringList alignmentTimeframes;
};

// The reply of GET /dashboard/scanner-breakouts as the feed shows it.
struct BreakoutFeedReply {
    BreakoutChoices choices;
    // available_symbols as texts, empty ones dropped.
    QStringList availableSymbols;
    // The episodes (objects only), in the reply's order.
    std::vector<BreakoutEpisode> episodes;
    qint64 longCount = 0;
    qint64 shortCount = 0;
    std::optional<QString> lastUpdated;
};
BreakoutFeedReply readBreakoutFeedReply(const json::Object &reply);
BreakoutEpisode readBreakoutEpisode(const json::Object &episode);

// The page's symbols, the state's and the episodes', without duplicates or blanks, sorted.
QStringList breakoutSymbolList(const QStringList &pageSymbols, const QStringList &stateSymbols,
                               const std::vector<BreakoutEpisode> &episodes);

// The lifecycle vocabulary (exact upper-case codes; anything else reads "All states").
QString breakoutLifecycleLabel(const l10n::AppLocalizations &l, const QString &code);
QColor breakoutLifecycleColor(const QString &code);
// Exactly "LONG" is long; anything else, "long" included, is short.
bool isLongBreakout(const QString &direction);
QColor breakoutDirectionColor(const QString &direction);
QColor breakoutRisingColor();
QColor breakoutFallingColor();
// An episode's status: its lifecycle_status upper-cased, "PENDING" when missing.
QString episodeStatus(const json::Object &episode);

QString formatEpisodeAge(qint64 minutes);
// "—" for a missing value, else the number in fixed point with that many decimals.
QString formatBreakoutNumber(std::optional<double> value, int decimals);
QString formatBreakoutNumber(const json::Value *value, int decimals);
// A missing value reads as 0.
QString formatEpisodePercent(std::optional<double> value);
QString formatEpisodePercent(const json::Value *value);
// "All" for "ALL", else the direction's label.
QString breakoutDirectionLabel(const l10n::AppLocalizations &l, const QString &direction);
// Symbol · timeframe · direction · status · window, as the folded bar reads it.
QString breakoutFilterSummary(const l10n::AppLocalizations &l, const BreakoutFilters &filters);

} // namespace sig
