#pragma once
// The Market Brief card of the overview: its header (title, guide, refresh, timeframe and last
// refreshed), the skeleton of a first load, the failure notice, and the body: the market panel,
// the coin readings and summary (hosted kinds), since your last visit, the recent alerts and the
// disclaimer, in two columns from 1100 px of width and one below. The card owns no data and
// starts no request: it shows a snapshot of its inputs and reports what the user asked for.
#include "alerts/price_alert.h"
#include "core/json.h"
#include "dashboard/alert_notice_types.h"
#include "dashboard/benchmark_quote.h"
#include "dashboard/market_brief_model.h"
#include "widget_kit/brief_sources.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace widget_kit {
class AlertSymbolWatch;
class AlertSymbolWatcher;
class AlertWatchTarget;
class WidgetKinds;
} // namespace widget_kit

namespace dashboard {

class DashboardRouter;

// Element keys.
namespace brief_key {
inline constexpr char kCard[] = "market-brief";
inline constexpr char kSkeleton[] = "market-brief-skeleton";
inline constexpr char kFailure[] = "market-brief-failure";
inline constexpr char kRetry[] = "market-brief-retry";
inline constexpr char kRefresh[] = "market-brief-refresh";
inline constexpr char kBusy[] = "market-brief-busy";
inline constexpr char kTimeframe[] = "market-brief-timeframe";
inline constexpr char kLastRefreshed[] = "market-brief-last-refreshed";
inline constexpr char kDisclaimer[] = "market-brief-disclaimer";
inline constexpr char kLeftColumn[] = "market-brief-left";
inline constexpr char kRightColumn[] = "market-brief-right";
inline constexpr char kMarket[] = "market-brief-market";
inline constexpr char kSentence[] = "market-brief-sentence";
inline constexpr char kBreadth[] = "market-brief-breadth";
inline constexpr char kLean[] = "market-brief-lean";
inline constexpr char kExplore[] = "market-brief-explore-evidence";
inline constexpr char kBenchmark[] = "market-brief-benchmark";
inline constexpr char kChange[] = "market-brief-change";
inline constexpr char kSince[] = "market-brief-since";
inline constexpr char kSinceCount[] = "market-brief-since-count";
inline constexpr char kSinceSeeAll[] = "market-brief-since-see-all";
inline constexpr char kSinceNote[] = "market-brief-since-note";
inline constexpr char kSinceEmpty[] = "market-brief-since-empty";
inline constexpr char kSincePriceAlert[] = "market-brief-since-price-alert:";
inline constexpr char kSinceRow[] = "market-brief-since-row";
inline constexpr char kAlerts[] = "market-brief-alerts";
inline constexpr char kAlertsCount[] = "market-brief-alerts-count";
inline constexpr char kAlertsViewAll[] = "market-brief-alerts-view-all";
inline constexpr char kAlertsWindow[] = "market-brief-alerts-window";
inline constexpr char kAlertsEmpty[] = "market-brief-alerts-empty";
inline constexpr char kAlertRow[] = "market-brief-alert-row";
} // namespace brief_key

inline constexpr int kBriefTwoColumnWidth = 1100;
inline constexpr int kMarketPanelSideBySideWidth = 600;
// Two columns from exactly 1100 px of the card's width.
inline bool briefTwoColumns(double width) { return width >= kBriefTwoColumnWidth; }

// Everything the card shows, taken from the dashboard state and the price alert engine.
struct MarketBriefInputs {
    std::optional<BriefPulseReply> pulseReply;
    std::optional<BriefStatusReply> statusReply;
    AlertNotices recentAlertRows;
    bool loading = false;
    bool refreshing = false;
    std::optional<QString> errorText;
    QString timeframe = QStringLiteral("1h");
    std::optional<BenchmarkQuote> benchmark;
    std::optional<QDateTime> lastVisit;
    AlertNotices sinceRows;
    int alertWindowMinutes = 30;
    QList<alerts::PriceAlert> priceAlerts;
    QString timeZone = QStringLiteral("UTC");
    // The engine that keeps the benchmark's price fresh while the panel is shown, and its last
    // checked price of a coin.
    widget_kit::AlertWatchTarget *monitor = nullptr;
    // The watch of the benchmark that outlives the card (the page's, so a rebuilt card never
    // watches anew); none: the panel holds a watch of its own.
    widget_kit::AlertSymbolWatch *benchmarkWatch = nullptr;
    std::function<std::optional<double>(const QString &coin)> lastPriceOf;
    // What the brief's cards keep across rebuilds (the page's; none: nothing is kept).
    widget_kit::BriefCardMemory *briefMemory = nullptr;
    // The time of this build (UTC); empty: the current time.
    QDateTime now;
};

// What the user asks of the card.
struct MarketBriefActions {
    std::function<void()> onRefresh;
    std::function<void()> onExplore;
    std::function<void(const QString &source, const std::optional<QString> &symbol)> onOpenSource;
    std::function<void()> onViewAllAlerts;
    std::function<void(int minutes)> onAlertWindowChanged;
    std::function<void(const QString &timeframe)> onTimeframeChanged;
    std::function<QCoro::Task<json::Object>(QString symbol, QString timeframe)> loadCandles;
    std::function<void(int minutes)> onOpenAlertHistory;
};

// The benchmark with the engine's live price when it has a positive one.
BenchmarkQuote withLivePrice(const BenchmarkQuote &quote, std::optional<double> lastPrice);

// "How's the market?": breadth of the user's coins on the card's timeframe, lean and benchmark.
class MarketPanel : public QWidget {
    Q_OBJECT
public:
    MarketPanel(const MarketBriefInputs &inputs, std::function<void()> onExplore, QWidget *parent = nullptr);
    widget_kit::AlertSymbolWatcher *watcher() const { return m_watcher; }
    bool sideBySide() const;
    // The engine's new price of the benchmark: the price and the change line follow in place.
    void showLivePrice(std::optional<double> lastPrice);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showQuote(const BenchmarkQuote &quote);

    QBoxLayout *m_columns = nullptr;
    widget_kit::AlertSymbolWatcher *m_watcher = nullptr;
    std::optional<BenchmarkQuote> m_benchmark;
    QLabel *m_price = nullptr;
    QLabel *m_change = nullptr;
};

// What fired since the previous visit: the user's price alerts, then the backend's rows.
class SinceLastVisitCard : public QWidget {
    Q_OBJECT
public:
    SinceLastVisitCard(const MarketBriefInputs &inputs, std::function<void(int minutes)> onSeeAll,
                       DashboardRouter *router = nullptr, QWidget *parent = nullptr);
};

// One notification row: the message in the user's language, its time and the chart button.
class PriceAlertSinceRow : public QWidget {
    Q_OBJECT
public:
    // `timeZone`: the user's, in which the row's time shows.
    PriceAlertSinceRow(const AlertNotice &row, bool showFullTime, const QString &timeZone, DashboardRouter *router = nullptr,
                       QWidget *parent = nullptr);
};

// The compact Recent Alerts card with its history window menu.
class BriefRecentAlertsCard : public QWidget {
    Q_OBJECT
public:
    BriefRecentAlertsCard(const AlertNotices &rows, int windowMinutes, const QString &timeZone,
                          std::function<void(int)> onWindowChanged, std::function<void()> onViewAll,
                          DashboardRouter *router = nullptr, QWidget *parent = nullptr);
};

// The loading placeholder: three rounded blocks.
class MarketBriefSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit MarketBriefSkeleton(QWidget *parent = nullptr);
};

class MarketBriefCard : public QWidget {
    Q_OBJECT
public:
    // `kinds` builds the hosted coin readings and summary (null: none).
    MarketBriefCard(MarketBriefInputs inputs, MarketBriefActions actions, const widget_kit::WidgetKinds *kinds = nullptr,
                    DashboardRouter *router = nullptr, QWidget *parent = nullptr);

    const MarketBriefInputs &inputs() const { return m_inputs; }
    // A new snapshot: only what it changes is built again (a flag of the header rebuilds the
    // header, a reply the body; a load that starts with nothing shown swaps in the skeleton).
    void showInputs(MarketBriefInputs inputs);
    bool twoColumns() const { return m_twoColumns; }
    // How many times the body (the part below the header and notice) was built.
    int bodyBuilds() const { return m_bodyBuilds; }
    // The engine's new price of the benchmark, shown without a rebuild.
    void showBenchmarkLivePrice(std::optional<double> lastPrice);
    // The timeframes the selector offers and the one it shows selected.
    QStringList offeredTimeframes() const;
    QString selectedTimeframe() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool showsSkeleton() const;
    QWidget *buildHeader();
    // The header's refresh button, or its busy ring while a refresh runs.
    void fillRefreshSlot();
    QWidget *buildNotice();
    void buildBody();
    void showContent();
    QWidget *buildHosted(const char *kindId);

    MarketBriefInputs m_inputs;
    MarketBriefActions m_actions;
    const widget_kit::WidgetKinds *m_kinds;
    DashboardRouter *m_router;
    QVBoxLayout *m_column = nullptr;
    // The slots of the header, the failure notice and the skeleton or body.
    QVBoxLayout *m_headerSlot = nullptr;
    QHBoxLayout *m_refreshSlot = nullptr;
    QPointer<QWidget> m_refreshAfter;
    QVBoxLayout *m_noticeSlot = nullptr;
    QVBoxLayout *m_contentSlot = nullptr;
    QPointer<QWidget> m_body;
    QPointer<MarketPanel> m_market;
    int m_bodyBuilds = 0;
    bool m_twoColumns = false;
};

} // namespace dashboard
