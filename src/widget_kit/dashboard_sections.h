#pragma once
// The dashboard's sections: their ids and titles, the navigation groups, the default order, the
// ids of widgets that live as views inside a workspace section, and the views of each workspace.
#include <QString>
#include <QStringList>

namespace l10n { class AppLocalizations; }

namespace widget_kit {

namespace section {
inline constexpr char kOverview[] = "overview";
inline constexpr char kMe[] = "me";
inline constexpr char kDailyReport[] = "daily_report";
inline constexpr char kMacdShadowBooks[] = "macd_shadow_books";
inline constexpr char kLeverageFlush[] = "leverage_flush";
inline constexpr char kMarketForecast[] = "market_forecast";
inline constexpr char kMarketPulse[] = "market_pulse";
inline constexpr char kTrendTracker[] = "trend_tracker";
inline constexpr char kMultiSourceConfirmation[] = "multi_source_confirmation";
inline constexpr char kTrendsInfo[] = "trends_info";
inline constexpr char kPriceOiAnalysis[] = "price_oi_analysis";
inline constexpr char kScannerSignalAnalysis[] = "scanner_signal_analysis";
inline constexpr char kScannerIntelligence[] = "scanner_intelligence";
inline constexpr char kMarketConfirmation[] = "market_confirmation";
inline constexpr char kPriceCandlestick[] = "price_candlestick";
inline constexpr char kScannerSignals[] = "scanner_signals";
inline constexpr char kSignalHistory[] = "signal_history";
inline constexpr char kStrategySignals[] = "strategy_signals";
inline constexpr char kOpenTrades[] = "open_trades";
} // namespace section

// The views of the four multi-view workspaces.
namespace view {
inline constexpr char kConfirmation[] = "confirmation";  // market_confirmation
inline constexpr char kSources[] = "sources";
inline constexpr char kPulse[] = "pulse";                // market_pulse
inline constexpr char kMacd[] = "macd";
inline constexpr char kIntelligence[] = "intelligence";  // scanner_intelligence
inline constexpr char kSignals[] = "signals";
inline constexpr char kInsights[] = "insights";
inline constexpr char kRecords[] = "records";            // trends_info
inline constexpr char kOpenTrades[] = "open_trades";
inline constexpr char kPnl[] = "pnl";
} // namespace view

inline QString sectionId(const char *id) { return QString::fromLatin1(id); }
// "overview" and "me": pages that never belong to an order and that every user may open.
bool isPseudoSection(const QString &id);

// The title in the catalogue's language; an id not in the table comes back unchanged.
QString sectionTitle(const l10n::AppLocalizations &texts, const QString &id);

// The navigation groups, each in group order.
const QStringList &exploreSections();
const QStringList &analyzeSections();
const QStringList &internalSections();

// The eleven top-level sections in their default order.
const QStringList &defaultSectionOrder();

// A widget id kept in a stored order or selection mapped to the section that holds it
// (multi_source_confirmation -> market_confirmation, ...); any other id unchanged.
QString canonicalSectionId(const QString &id);

// The views of a workspace section, default first; empty for other sections.
const QStringList &workspaceViews(const QString &section);

// Where a widget is shown on the dashboard: a workspace's widget names its section and its view
// (multi_source_confirmation: market_confirmation / sources; market_pulse: market_pulse / pulse);
// any other widget is a section of its own, without a view.
struct SectionView {
    QString section;
    QString view;
};
SectionView sectionViewOfWidget(const QString &widgetId);

} // namespace widget_kit
