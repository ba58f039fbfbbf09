#pragma once
// The breakout feed's records and pure rules: what the Scanner Intelligence page hands the feed,
// the saved settings' keys, the reply's choice lists with their built-in fall-backs, the shown
// filter values, the lifecycle and direction vocabulary and the texts of an episode's numbers.
#include "core/json.h"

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

// The reply's episodes (objects only), in the reply's order.
std::vector<const json::Object *> breakoutEpisodes(const json::Object *reply);
// The reply's available_symbols as texts, empty ones dropped.
QStringList breakoutAvailableSymbols(const json::Object &reply);
// The page's symbols, the state's and the episodes', without duplicates or blanks, sorted.
QStringList breakoutSymbolList(const QStringList &pageSymbols, const QStringList &stateSymbols,
                               const std::vector<const json::Object *> &episodes);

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
QString formatBreakoutNumber(const json::Value *value, int decimals);
QString formatEpisodePercent(const json::Value *value);
// "All" for "ALL", else the direction's label.
QString breakoutDirectionLabel(const l10n::AppLocalizations &l, const QString &direction);
// Symbol · timeframe · direction · status · window, as the folded bar reads it.
QString breakoutFilterSummary(const l10n::AppLocalizations &l, const BreakoutFilters &filters);

} // namespace sig
