#pragma once
// The overview section: the strip of pinned widgets and the Market Brief card, and the brief's
// actions: the timeframe and alert window, the candle reads of the coin readings, the jump to
// Market Pulse and the jump from a reading to the widget behind it, opened on that coin. The card
// is rebuilt when what it shows of the page state or of the price alert engine changed; a new
// price of the benchmark alone is shown in place, and a notice that changes nothing shown does
// nothing. The page holds the benchmark's watch in the engine for as long as it lives.
#include "alerts/price_alert.h"
#include "core/json.h"
#include "widget_kit/alert_symbol_watcher.h"
#include "dashboard/market_brief_card.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace api { class PriceCandlesApi; }
namespace ui { class Notifier; }
namespace l10n { class AppLocalizations; }

namespace widget_kit {
class SharedSymbolSelection;
class WidgetKinds;
} // namespace widget_kit

namespace dashboard {

class DashboardPageState;
class DashboardRouter;

inline constexpr char kPinnedWidgetsHint[] = "pinned-widgets-hint";
inline constexpr char kPinnedWidgets[] = "pinned-widgets";
inline constexpr char kPinnedWidgetPrefix[] = "pinned-widget:";


// Where a reading of the brief leads.
struct BriefSourceTarget {
    QString section;
    std::optional<QString> view;
    QString title;  // of the locked-section sheet
};
BriefSourceTarget briefSourceTarget(const l10n::AppLocalizations &texts, const QString &source);

// A coin put into a shared selection in display pair form (the last concrete symbol stays).
void applyLinkedSymbol(widget_kit::SharedSymbolSelection &selection, const QString &symbol);

// The price alert engine as the brief sees it.
struct BriefAlertFeed {
    ui::Notifier *notifier = nullptr;  // notifies on every change of alerts or prices
    widget_kit::AlertWatchTarget *watch = nullptr;
    std::function<QList<alerts::PriceAlert>()> alerts;
    std::function<std::optional<double>(const QString &coin)> lastPriceOf;
};

// The brief's actions on the dashboard state.
class OverviewActions {
public:
    using LockedSheet = std::function<QCoro::Task<void>(QString key, QString title)>;
    using RecentAlertsOpener = std::function<void(int minutes)>;

    // `lockedSheet` empty: the locked-section sheet over the state's page.
    OverviewActions(DashboardPageState &state, api::PriceCandlesApi &candles, RecentAlertsOpener openRecentAlerts = {},
                    LockedSheet lockedSheet = {});

    // A silent reload of the brief (the refresh button and Retry).
    QCoro::Task<void> refreshBrief();
    QCoro::Task<json::Object> loadBriefCandles(QString symbol, QString timeframe);
    QCoro::Task<void> setMarketBriefTimeframe(QString timeframe);
    void setAlertWindowMinutes(int minutes);
    void openRecentAlertsPage(int minutes);
    QCoro::Task<void> exploreMarketPulse();
    QCoro::Task<void> openBriefSource(QString source, std::optional<QString> symbol);
    // The confirmation widget on the coin (trimmed; all coins when empty).
    QCoro::Task<void> showMarketConfirmationFor(QString symbol);

    void presetPriceOiView(const QString &symbol, const QString &timeframe);
    void presetTrendTrackerView(const QString &symbol);
    void presetScannerReplay(const QString &symbol, const QString &timeframe);
    void presetMarketPulseHeatmap();

    // What the brief's cards keep across the card's rebuilds.
    widget_kit::BriefCardMemory &briefMemory() { return m_briefMemory; }

private:
    QString scoped(const char *key) const;

    DashboardPageState &m_state;
    api::PriceCandlesApi &m_candles;
    RecentAlertsOpener m_openRecentAlerts;
    LockedSheet m_lockedSheet;
    widget_kit::BriefCardMemory m_briefMemory;
};

// The overview page: pinned strip above the Market Brief card.
class OverviewPage : public ui::Screen {
    Q_OBJECT
public:
    OverviewPage(DashboardPageState &state, OverviewActions &actions, BriefAlertFeed alerts = {},
                 const widget_kit::WidgetKinds *kinds = nullptr, DashboardRouter *router = nullptr, QWidget *parent = nullptr);

    MarketBriefCard *card() const;
    QWidget *pinnedStrip() const { return m_pinned; }
    // Builds the card again from the state and the engine when what it shows changed (always
    // when `force`d: a new language or theme).
    void rebuildCard(bool force = false);
    void rebuildPinned();
    int cardBuilds() const { return m_cardBuilds; }
    const widget_kit::AlertSymbolWatch &benchmarkWatch() const { return m_benchmarkWatch; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    DashboardPageState &m_state;
    OverviewActions &m_actions;
    BriefAlertFeed m_alerts;
    const widget_kit::WidgetKinds *m_kinds;
    DashboardRouter *m_router;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_pinned;
    QPointer<MarketBriefCard> m_card;
    int m_cardBuilds = 0;
    widget_kit::AlertSymbolWatch m_benchmarkWatch;
    // What the current card was built from, and the benchmark price it shows.
    MarketBriefInputs m_shown;
    std::optional<double> m_shownLivePrice;
    bool m_styled = false;
};

} // namespace dashboard
