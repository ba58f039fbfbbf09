// The Market Brief: building the card for 200 coin rows, and the overview page opening with the
// skeleton of a first load and with a brief loaded from recorded replies.
#include "bench_main.h"

#include "analytics/structure/market_brief_view.h"
#include "analytics/structure/structure_kinds.h"
#include "api/api_client.h"
#include "api/price_candles.h"
#include "auth/session_state.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/dashboard_page_state.h"
#include "dashboard/dashboard_router.h"
#include "dashboard/linked_coin_store.h"
#include "dashboard/market_brief_card.h"
#include "dashboard/my_chart_phone_preference.h"
#include "dashboard/overview_page.h"
#include "dashboard/widget_access_policy.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "settings/company_site_settings.h"
#include "widget_kit/refresh_ticker.h"
#include "widget_kit/widget_kinds.h"

#include <QApplication>
#include <QFile>

#include <memory>

namespace {

// The inputs are prepared once before each timing loop, so the loops time widgets rather than
// fixture reading. The card benchmark feeds 200 synthetic coins through the brief's reply readers
// and constructs one card per iteration. The two page benchmarks share openOverview, which puts
// one OverviewRig into a loaded or a loading state and then makes, shows and destroys a page per
// iteration. A missing fixture ends the process. main creates the QApplication before any
// benchmark runs, since widgets cannot exist without it.
json::Object fixtureObject(const char *name)
{
    QFile file(QStringLiteral(QV_SHARED_FIXTURES_DIR "/dashboard/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Missing fixture %s", name);
    // Returned by value, because the decoded document it comes from is a temporary that ends with
    // this statement.
    return json::decode(file.readAll()).as_object();
}

// 200 coins with their heatmap entries on three timeframes and their source sides.
dashboard::MarketBriefInputs inputsFor200Coins()
{
    // The loop over the sides below counts to a fixed 6, so a source added or removed here needs
    // that bound changed too.
    static const char *sources[] = {"market_confirmation", "market_pulse", "trend_tracker",
                                    "price_oi", "scanner_breakout", "source_agreement"};
    static const char *trends[] = {"BULLISH", "BEARISH", "NEUTRAL", "bullish"};
    json::Array heat, rows;
    for (int i = 0; i < 200; ++i) {
        const QString symbol = QStringLiteral("C%1USDT").arg(i);
        for (const char *tf : {"15m", "1h", "4h"}) {
            json::Object entry;
            entry["symbol"] = json::str(symbol);
            entry["timeframe"] = tf;
            // The first character's code shifts the trend. '1' is 49 and '4' is 52, so for coin 0
            // both 15m and 1h give 49 % 4 = 1, BEARISH, while 4h gives 52 % 4 = 0, BULLISH. The
            // divisor must equal the number of trends.
            entry["scanner_trend"] = trends[(i * 7 + tf[0]) % 4];
            heat.push_back(entry);
        }
        json::Object sides;
        // Six consecutive values meet each remainder of 3 twice, so a coin has as many LONG as
        // SHORT sources: coin 0 is LONG in sources 0 and 3, SHORT in 1 and 4.
        for (int s = 0; s < 6; ++s)
            sides[sources[s]] = (i + s) % 3 == 0 ? "LONG" : (i + s) % 3 == 1 ? "SHORT" : "";
        json::Object row;
        row["symbol"] = json::str(symbol);
        row["sides"] = sides;
        rows.push_back(row);
    }
    dashboard::MarketBriefInputs inputs;
    json::Object pulse;
    pulse["timeframes"] = json::Array{"15m", "1h", "4h"};
    pulse["combined_heatmap"] = heat;
    inputs.pulseReply = dashboard::readBriefPulseReply(pulse);
    json::Object status;
    status["data"] = rows;
    status["computed_at"] = "2026-03-10 12:00:00";
    inputs.statusReply = dashboard::readBriefStatusReply(status);
    // The fixture object is a temporary that lives to the end of this statement, long enough for
    // the rows to be read through the pointer into it.
    inputs.recentAlertRows
        = dashboard::readAlertNotices(*json::array(json::find(fixtureObject("common_announcements.json"), QStringLiteral("data"))));
    inputs.benchmark = dashboard::BenchmarkQuote{QStringLiteral("BTC/USDT"), 64250.5, 63000.0};
    // Ninety minutes before the current time, so the visit has the same age whenever the benchmark
    // is run.
    inputs.lastVisit = QDateTime::currentDateTimeUtc().addSecs(-5400);
    inputs.sinceRows = inputs.recentAlertRows;
    return inputs;
}

// Times construction, sizing, polishing and, at the end of each iteration, destruction of the
// card. The card is never shown, so no painting is in the figure.
void BM_MarketBriefCard200Rows(benchmark::State &state)
{
    const dashboard::MarketBriefInputs inputs = inputsFor200Coins();
    widget_kit::WidgetKinds kinds;
    for (auto _ : state) {
        dashboard::MarketBriefCard card(inputs, {}, &kinds);
        card.resize(1280, 1600);
        // Qt polishes a widget when it is first shown; this one stays hidden, so the styling has
        // to be asked for to be counted.
        card.ensurePolished();
        benchmark::DoNotOptimize(card.twoColumns());
    }
}
BENCHMARK(BM_MarketBriefCard200Rows)->Unit(benchmark::kMillisecond);

// The dashboard state on its run-wide objects, without a network.
struct OverviewRig {
    // Members are initialised in the order declared and the later ones are built from the earlier,
    // so reordering them would hand out objects not yet constructed.
    auth::SessionState session;
    // The token is looked up when the client asks for it, not when it is built. The lambda holds
    // this rig's address, so a rig must stay where it was made.
    api::ApiClient client{[this] { return session.token(); }};
    api::PriceCandlesApi candles{client};
    dashboard::WidgetAccessPolicy policy;
    dashboard::LinkedCoinStore linkedCoins;
    dashboard::DashboardRouter router;
    dashboard::MyChartPhonePreference phone;
    settings::AppActivityState activity;
    settings::CompanySiteSettings siteSettings;
    // A constant in place of a varying source, so the jitter is the same in each run.
    widget_kit::RefreshJitter jitter{[] { return 0.5; }};
    widget_kit::WidgetKinds kinds;
    dashboard::DashboardPageState state{{session, client, policy, linkedCoins, router, phone, activity, siteSettings, jitter}};
    dashboard::OverviewActions actions{state, candles};

    // The brief's two cards, as the root registers them.
    OverviewRig()
    {
        analytics::StructureServices services;
        services.coins = &linkedCoins;
        services.linkedCoin = &linkedCoins;
        analytics::registerStructureKinds(kinds, services);
    }
};

// The state is filled once and shared by the pages of all iterations; only the page is made anew,
// and its destruction is part of the time.
void openOverview(benchmark::State &bench, bool loaded)
{
    OverviewRig rig;
    if (loaded) {
        dashboard::DashboardLoaders::BriefReplies replies;
        replies.pulse = dashboard::readBriefPulseReply(fixtureObject("market_pulse.json"));
        replies.status = dashboard::readBriefStatusReply(fixtureObject("coin_status.json"));
        replies.recentAlertRows = dashboard::readBriefAlertNotices(fixtureObject("common_announcements.json"),
                                                                   dashboard::kAnnouncementRowCap);
        replies.benchmark = dashboard::benchmarkQuoteFromCandles(fixtureObject("price_candles_btc.json"));
        dashboard::DashboardLoaders::applyBriefReplies(rig.state, std::move(replies));
    } else {
        dashboard::DashboardLoaders::beginBriefLoad(rig.state, false);  // a first load under way
    }
    for (auto _ : bench) {
        dashboard::OverviewPage page(rig.state, rig.actions, {}, &rig.kinds, &rig.router);
        page.resize(1280, 900);
        page.show();
        // show() leaves work such as layout requests to posted events; this turn delivers what is
        // pending, so it is timed with the opening.
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.card());
    }
}

void BM_OverviewOpenSkeleton(benchmark::State &bench) { openOverview(bench, false); }
void BM_OverviewOpenLoadedBrief(benchmark::State &bench) { openOverview(bench, true); }
BENCHMARK(BM_OverviewOpenSkeleton)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewOpenLoadedBrief)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin on construction. A
    // value already set is kept, so a run can still use a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    return runBenchmarks(argc, argv);
}
