#pragma once
// The dashboard's own backend reads and the three loads that fill the page state: the Market
// Brief of the overview, the open simulated trades and the 30-day PnL report. The reads go through
// a client bound to the session (every call carries its token); the candle reads go through the
// run's shared PriceCandlesApi, so the chart and the brief never repeat one request within 10 s.
#include "core/zoned_time.h"
#include "dashboard/alert_notice_types.h"
#include "dashboard/benchmark_quote.h"
#include "dashboard/dashboard_api.h"
#include "dashboard/market_brief_types.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace api {
class ApiClient;
class PriceCandlesApi;
} // namespace api

namespace dashboard {

class DashboardPageState;

inline constexpr int kAnnouncementRowCap = 25;
inline constexpr int kPnlReportDays = 30;

namespace pref {
inline constexpr char kMarketBriefTimeframe[] = "dashboard_market_brief_timeframe";
inline constexpr char kMarketBriefLastVisit[] = "dashboard_market_brief_last_visit";
} // namespace pref

// ---- Pure helpers ----------------------------------------------------------------------------
// Trimmed and upper-cased; the part before the first "/", else without a trailing "USDT"; a
// result holding white space gives "".
QString baseAssetOf(const QString &symbol);
QCoro::Task<QSet<QString>> userCoinBaseAssets(api::ApiClient &client);
// Whole seconds / 60 rounded up, clamped to 1..1440.
int minutesSinceClamped(std::chrono::milliseconds elapsed);
// 2024-05-01T12:34:56.789Z (a UTC time), the year as four digits or a sign and six.
using zoned::formatIsoDateTime;
// The timeframes the Market Brief offers: those of 15m, 1h, 4h (in that order) that the pulse
// reply's `timeframes` holds; all three when it holds nothing.
QStringList briefTimeframes(const std::optional<BriefPulseReply> &pulseReply);

// ---- Loads -----------------------------------------------------------------------------------
// The three loads of one dashboard page. install() hands them to the state's hooks.
class DashboardLoaders {
public:
    using Clock = std::function<QDateTime()>;
    // Shows the PnL failure; by default a 4 s snack bar over the page's window.
    using ShowMessage = std::function<void(const QString &text)>;

    DashboardLoaders(DashboardPageState &state, api::PriceCandlesApi &candles, Clock clock = {},
                     ShowMessage showMessage = {});

    // Makes a set of loads that the state's hooks own and hands them the three hooks.
    static void install(DashboardPageState &state, api::PriceCandlesApi &candles, Clock clock = {},
                        ShowMessage showMessage = {});

    // What one successful Market Brief load brings, read (readBriefPulseReply, readBriefStatusReply,
    // readBriefAlertNotices) and applied under one state change.
    struct BriefReplies {
        BriefPulseReply pulse;
        BriefStatusReply status;
        AlertNotices recentAlertRows;
        std::optional<BenchmarkQuote> benchmark;
        AlertNotices sinceRows;
    };
    static void applyBriefReplies(DashboardPageState &state, BriefReplies replies);
    // The start of a load under one state change: a silent reload over data refreshes, anything
    // else loads; the last error is cleared.
    static void beginBriefLoad(DashboardPageState &state, bool silent);

    QCoro::Task<void> loadMarketBrief(bool silent = false);
    QCoro::Task<void> loadOpenTrades();
    QCoro::Task<void> loadDailyPnlReport();

private:
    QCoro::Task<AlertNotices> loadSinceRows(int minutes);
    QCoro::Task<std::optional<BenchmarkQuote>> loadBenchmark();

    DashboardPageState &m_state;
    api::PriceCandlesApi &m_candles;
    Clock m_clock;
    ShowMessage m_showMessage;
};

} // namespace dashboard
