/*
 * Builds the data and the surroundings that a chart test runs in. The free functions encode candle
 * and kline replies whose prices and times follow from the index, and the rig serves them from the
 * fake backend while it hands its own members to the chart as services. One clock value feeds the
 * API, the caches, the chart and its timers, so a test moves time by changing it. A test starts
 * the rig first, then signs in and sets up routes and optional feeds, and makes the chart last,
 * because the services are gathered at that moment.
 */
#pragma once
// A price chart state on the fake backend and the fake exchange: a signed-in session, the shared
// price-candle requests, the test's clock and hand-driven timers, and a laid-out price panel.
#include "support/fake_exchange.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"

#include "api/api_client.h"
#include "api/price_candles.h"
#include "auth/session_state.h"
#include "chart/drawings/drawing_change_channel.h"
#include "chart/model/candle_payload.h"
#include "chart/state/chart_feed_registry.h"
#include "chart/state/chart_title_registry.h"
#include "chart/state/price_chart_state.h"
#include "chart/state/smc_access_cache.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/shared_ticker_store.h"
#include "platform/test_doubles.h"
#include "settings/app_activity_state.h"
#include "widget_kit/linked_coin.h"

#include <QUrlQuery>
#include <QWidget>

#include <map>
#include <memory>

namespace charttest {

inline constexpr qint64 kHourMs = 3600000;
inline constexpr qint64 kFirstOpenMs = 1700000000000;  // 2023-11-14 22:13:20 UTC
inline const QString kCandlesPath = QStringLiteral("/dashboard/price-candles");
inline const QString kKlinesPath = QStringLiteral("/fapi/v1/klines");
inline const QString kShortcutsPath = QStringLiteral("/users/me/ui-preferences/price_action.indicator_shortcuts");

// `count` candle maps every `stepMs` from `firstOpenMs`; closes rise by 1 from 100.
inline json::Array candleMaps(int count, qint64 firstOpenMs, qint64 stepMs = kHourMs)
{
    // Each price follows from the index: candle 2 opens at 102, peaks at 103, dips to 99 + 2 = 101
    // and closes at 102.5. A test can therefore tell from a price which candle it is looking at. A
    // count of 0 gives an empty list.
    json::Array list;
    for (int i = 0; i < count; ++i) {
        json::Object c;
        c["open_time_ms"] = firstOpenMs + i * stepMs;
        // The text is the same for every candle; only open_time_ms tells them apart in time.
        c["timestamp"] = "2023-11-14 22:00:00";
        c["open"] = 100.0 + i;
        c["high"] = 101.0 + i;
        c["low"] = 99.0 + i;
        c["close"] = 100.5 + i;
        c["volume"] = 10.0;
        list.push_back(std::move(c));
    }
    return list;
}

// The defaults give 300 hourly candles, the newest opening 299 hours after kFirstOpenMs. That is
// 101 hours before the time at which the rig's clock starts.
struct CandleReplyShape {
    QString symbol = QStringLiteral("BTC/USDT");
    QString timeframe = QStringLiteral("1h");
    int count = 300;
    qint64 firstOpenMs = kFirstOpenMs;
    bool hasMore = true;
    QStringList availableTimeframes{QStringLiteral("15m"), QStringLiteral("1h"), QStringLiteral("4h"), QStringLiteral("1d")};
};

inline QByteArray candleReply(const CandleReplyShape &shape)
{
    json::Object o;
    o["symbol"] = json::str(shape.symbol);
    o["timeframe"] = json::str(shape.timeframe);
    json::Array symbols;
    symbols.push_back("BTC/USDT");
    symbols.push_back("ETH/USDT");
    o["available_symbols"] = std::move(symbols);
    json::Array timeframes;
    for (const QString &t : shape.availableTimeframes)
        timeframes.push_back(json::str(t));
    o["available_timeframes"] = std::move(timeframes);
    // The candles are an hour apart whatever the timeframe says, since no step is passed on; a
    // shape with "4h" changes the label and not the spacing.
    o["data"] = candleMaps(shape.count, shape.firstOpenMs);
    o["last_updated"] = "2023-11-15 10:00:00";
    o["has_more_history"] = shape.hasMore;
    o["server_note"] = "kept";
    return json::encode(json::Value(std::move(o)));
}

// Binance kline rows, `count` of them, one hour apart, the newest opening at `newestOpenMs`.
inline QByteArray klineRows(int count, qint64 newestOpenMs)
{
    json::Array rows;
    // Counts down so that the oldest row comes first, as Binance sends them. With a count of 3 the
    // rows open two hours before, one hour before and exactly at newestOpenMs.
    for (int i = count - 1; i >= 0; --i) {
        const qint64 open = newestOpenMs - i * kHourMs;
        json::Array row;
        row.push_back(open);
        row.push_back("100.0");
        row.push_back("102.0");
        row.push_back("98.0");
        row.push_back("101.0");
        row.push_back("5.0");
        // The close time is the last millisecond before the next row opens, so neighbouring rows
        // never overlap.
        row.push_back(open + kHourMs - 1);
        row.push_back("500.0");
        row.push_back(10);
        row.push_back("2.0");
        row.push_back("200.0");
        row.push_back("0");
        rows.push_back(std::move(row));
    }
    return json::encode(json::Value(std::move(rows)));
}

// The linked coin of a dashboard, as a test scripts it.
class FakeLinkedCoins : public widget_kit::LinkedCoinSource {
public:
    bool enabled = true;
    std::optional<QString> linked;
    bool suspended = false;
    QStringList picked;

    bool linkingEnabled() const override { return enabled; }
    const std::optional<QString> &linkedSymbol() const override { return linked; }
    bool isLinkedCoinSuspended() const override { return suspended; }
    // Has nothing to wait for, so it answers without suspending. A switch is offered only when
    // linking is on, not suspended, and the linked coin differs from the current one; a chart with
    // no current symbol counts as different. The request is filled in before the coin is returned,
    // with the previous symbol trimmed, although the comparison uses the untrimmed text.
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &request,
                                                                std::optional<QString> currentSymbol) override
    {
        if (!enabled || suspended || !linked || linked == currentSymbol)
            co_return std::nullopt;
        request.pendingSymbol = linked;
        request.previousSymbol = currentSymbol ? std::optional<QString>(currentSymbol->trimmed()) : std::nullopt;
        co_return linked;
    }
    // Only records the pick. The linked coin stays as it was, so a test that wants the dashboard
    // to follow must set it itself.
    void setLinkedCoin(const QString &symbol) override { picked.append(symbol); }
};

class ChartRig : public testsupport::ScreenFixture {
public:
    explicit ChartRig(const QString &preferencesFile = {}) : testsupport::ScreenFixture(options(preferencesFile)) {}
    // The chart goes before the panel because it was given the panel as a plain pointer. Both go
    // while the session, client and preferences of the base class still exist.
    ~ChartRig()
    {
        chart.reset();
        panel.reset();
    }

    // The fake exchange (the backend is up already).
    bool start()
    {
        // The exchange must be running before the exchange addresses are pointed at it. On failure
        // nothing else is set up, so a test has to check the result before it goes on.
        if (!exchange.start())
            return false;
        testsupport::pointExchangesAt(exchange);
        api::clearApiBaseUrlOverride();
        // No shortcut setting on the account yet; tests that need more add later routes.
        backend.onJson("GET", kShortcutsPath, 200, "{\"value\":null}");
        backend.onJson("PUT", kShortcutsPath, 200, "{}");
        // The clocks read the rig's time at each call instead of copying it, so a later change of
        // it reaches all three.
        priceCandles.setClock([this] { return now; });
        availability.setClock([this] { return now; });
        tickers.setClock([this] { return now; });
        return true;
    }

    void signIn(const QString &email = QStringLiteral("Trader@Example.com"))
    {
        auth::SessionProfile profile;
        profile.email = email;
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        ScreenFixture::signIn(profile, QStringLiteral("tok-1"));
    }

    // An administrator may always use the chart's role-gated parts (the SMC overlay, divergences).
    void signInAsAdministrator()
    {
        signIn();
        // Takes the profile that the sign-in just stored and changes one flag, so the email and
        // time zone stay the same.
        auth::SessionProfile profile = session.profile();
        profile.isAdmin = true;
        session.setProfile(profile);
    }

    // The signed-in user's key of a chart preference.
    QString userKey(const char *base) const { return QString::fromLatin1(base) + QStringLiteral("_trader@example.com"); }
    void saveChartSymbol(const QString &symbol, const QString &timeframe)
    {
        doubles.preferences->setString(userKey(chart::prefkey::kSymbol), symbol);
        doubles.preferences->setString(userKey(chart::prefkey::kTimeframe), timeframe);
    }

    // Adds the optional feeds to the base set. The pointers are read when this is called, so a
    // test must set them before makeChart; setting them later does not reach a chart already made.
    chart::PriceChartServices services()
    {
        chart::PriceChartServices s = baseServices();
        s.liquidityFeeds = liquidityFeeds;
        s.largeTradesFeeds = largeTradesFeeds;
        s.tickerStore = tickerStore.get();
        s.smcAccess = smcAccess;
        // Passed only together with a ticker store, so a chart without live tickers gets no
        // availability either.
        s.availability = tickerStore ? &availability : nullptr;
        return s;
    }
    chart::PriceChartServices baseServices()
    {
        // The values are matched by position, so their order must follow the fields of the
        // services type.
        return chart::PriceChartServices{
            session,
            client,
            priceCandles,
            tickers,
            activity,
            *doubles.preferences,
            drawingChanges,
            linkedCoins,
            &titles,
            [] { return QStringLiteral("Quorvane"); },
            [this] { return now; },
            [this](chart::ChartTimer which) {
                auto timer = std::make_unique<testsupport::ManualTimer>(&now);
                // The chart owns the timer and the map keeps a plain pointer for the test to drive
                // it. The pointer is taken before ownership moves on, a newer timer of the same
                // kind replaces the entry, and none may be used once the chart has destroyed its
                // timer.
                timers[which] = timer.get();
                return std::unique_ptr<timing::OneShotTimer>(std::move(timer));
            },
            [] { return 0.5; },  // no jitter on the derivatives retry
        };
    }

    // A chart on a window of `window` whose price panel is `panelWidth` wide (no panel with 0).
    chart::PriceChartState &makeChart(QSize window = QSize(1280, 720), int panelWidth = 858, chart::PriceChartParams params = {})
    {
        chart = std::make_unique<chart::PriceChartState>(services(), std::move(params));
        chart->setWindowSize(window);
        // The panel gets its size before the chart sees it, so the chart never meets it at a
        // default width.
        if (panelWidth > 0) {
            panel = std::make_unique<QWidget>();
            panel->resize(panelWidth, 400);
            chart->setPricePanel(panel.get());
        }
        return *chart;
    }

    // Candle replies per requested symbol (the first entry for any other); an older page (with
    // before_time_ms) holds 120 candles before that time, and the boundary candle itself with
    // `olderWithBoundary`.
    void serveCandles(std::map<QString, CandleReplyShape> bySymbol, int delayMs = 0, int olderDelayMs = 0,
                      bool olderWithBoundary = false)
    {
        backend.onHandler("GET", kCandlesPath, [bySymbol, delayMs, olderDelayMs, olderWithBoundary](const testsupport::RecordedRequest &r) {
            // Fully decoded, so that a slash sent as %2F still matches a key such as BTC/USDT.
            const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
            auto it = bySymbol.find(symbol);
            // The map needs at least one entry for this fallback. The reply then carries the
            // symbol of that first entry, not the requested one.
            if (it == bySymbol.end())
                it = bySymbol.begin();
            CandleReplyShape shape = it->second;
            if (r.query.hasQueryItem(QStringLiteral("before_time_ms"))) {
                const qint64 before = r.query.queryItemValue(QStringLiteral("before_time_ms")).toLongLong();
                shape.count = olderWithBoundary ? 121 : 120;
                // The page starts 120 hours before the given time, so 120 candles end one hour
                // before it; the 121st opens exactly at it and repeats a candle the chart already
                // has. More history is always reported, so paging never runs out.
                shape.firstOpenMs = before - 120 * kHourMs;
                shape.hasMore = true;
            }
            testsupport::FakeResponse response = testsupport::FakeResponse::json(200, candleReply(shape));
            response.delayMs = r.query.hasQueryItem(QStringLiteral("before_time_ms")) ? olderDelayMs : delayMs;
            return response;
        });
    }

    testsupport::FakeExchange exchange;
    api::PriceCandlesApi priceCandles{client};
    market::BinanceAvailability availability;
    // Built from the availability object, which must stay declared above it because members are
    // constructed in declaration order.
    market::FallbackTickerCache tickers{availability};
    settings::AppActivityState activity;
    drawings::DrawingChangeChannel drawingChanges;
    chart::ChartTitleRegistry titles;
    widget_kit::LinkedCoinSource *linkedCoins = nullptr;
    // The shared live feeds the chart may take; none unless a test gives them.
    chart::LiquidityFeedRegistry *liquidityFeeds = nullptr;
    chart::LargeTradesFeedRegistry *largeTradesFeeds = nullptr;
    chart::SmcAccessCache *smcAccess = nullptr;
    // Starts 400 hours after the first candle and moves only when a test or a timer it drives
    // changes it.
    qint64 now = kFirstOpenMs + 400 * kHourMs;
    std::map<chart::ChartTimer, testsupport::ManualTimer *> timers;
    // The live tickers of the page's watch list and notice; none unless a test makes it.
    std::unique_ptr<market::SharedTickerStore> tickerStore;
    std::unique_ptr<QWidget> panel;
    // Declared last so that it is destroyed before the members it was given pointers and
    // references to.
    std::unique_ptr<chart::PriceChartState> chart;

private:
    // Static because it runs before the base class is constructed, when no member can be used yet.
    static testsupport::ScreenOptions options(const QString &preferencesFile)
    {
        testsupport::ScreenOptions o = testsupport::sessionScreen(QSize(1280, 720), false);
        o.preferencesFile = preferencesFile;
        return o;
    }
};

} // namespace charttest
