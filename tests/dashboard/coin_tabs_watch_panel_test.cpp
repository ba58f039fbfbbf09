// Va Zerud's companions on the dashboard: the coin tabs (repainted at most once a turn), the order
// book and latest trades of the watch panel, the trade times, and the linked coin the chart
// publishes through the dashboard's store.
#include "support/screenshot_checks.h"
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/watch/chart_watch_list.h"
#include "chart/watch/coin_tab_strip.h"
#include "chart/watch/watch_depth_panels.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "dashboard/linked_coin_store.h"
#include "market_data/agg_trade.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/order_book_levels.h"
#include "market_data/shared_ticker_store.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

using namespace chart;

namespace watchpaneltest {

// Starts from the shared fixture and replaces the symbol and prices, so the remaining fields keep
// a realistic shape. The prices are written as JSON strings. High and low are placed 1% outside
// the two prices: open 100 and last 98.766 give a high of 101 and a low of 97.77834.
QByteArray miniTicker(const QString &symbol, double open, double last)
{
    json::Value v = json::decode(testsupport::FakeExchange::sharedFixture("binance_ws_miniTicker.json"));
    v.as_object()["s"] = json::str(symbol);
    v.as_object()["o"] = json::str(QString::number(open, 'g', 12));
    v.as_object()["c"] = json::str(QString::number(last, 'g', 12));
    v.as_object()["h"] = json::str(QString::number(std::max(open, last) * 1.01, 'g', 12));
    v.as_object()["l"] = json::str(QString::number(std::min(open, last) * 0.99, 'g', 12));
    return json::encode(v);
}

// A synced book of `levels` per side around 100.
market::OrderBookLevels bookOf(int levels, bool synced = true)
{
    // Bids fall from 99 and asks rise from 101, one per level, with different quantities so the
    // sides can't be mixed up. Two levels give bids 99 x 1, 98 x 2 and asks 101 x 1, 102 x 3. Keep
    // levels below 100, or the bid price reaches zero.
    QByteArray snapshot = "{\"lastUpdateId\":10,\"bids\":[";
    for (int i = 0; i < levels; ++i)
        snapshot += (i ? "," : "") + QByteArray("[\"") + QByteArray::number(99.0 - i) + "\",\"" + QByteArray::number(i + 1) + "\"]";
    snapshot += "],\"asks\":[";
    for (int i = 0; i < levels; ++i)
        snapshot += (i ? "," : "") + QByteArray("[\"") + QByteArray::number(101.0 + i) + "\",\"" + QByteArray::number(2 * i + 1) + "\"]";
    snapshot += "]}";
    market::OrderBookLevels book;
    book.applyDepthSnapshot(json::decode(snapshot).as_object());
    // The snapshot alone doesn't make the book synced. This update spans ids 9 to 11, around the
    // snapshot's 10, so it connects to it; it carries no levels, so prices and quantities stay as
    // built.
    if (synced) {
        market::DepthUpdate update;
        update.firstUpdateId = 9;
        update.finalUpdateId = 11;
        book.applyDepthUpdate(update);
    }
    return book;
}

// Oldest first, as a queue fills: ids from 0, one second apart, each price one higher than the
// last, and the final flag alternating from true. Trade 99 therefore costs 199.
std::deque<market::AggTrade> tradesOf(int count)
{
    std::deque<market::AggTrade> trades;
    for (int i = 0; i < count; ++i)
        trades.push_back(market::AggTrade{i, 1000000 + i * 1000, 100.0 + i, 0.5, i % 2 == 0});
    return trades;
}

} // namespace watchpaneltest

using namespace watchpaneltest;

// The tests that install doubles or endpoint overrides keep their stores and widgets in an inner
// block, so these are destroyed before the overrides are cleared and the doubles removed.
class CoinTabsWatchPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected counts follow (height - 4h) / 2h, rounded down and held between 1 and 20, or 0
    // when the book has no levels.
    void levelsPerSide_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("hasLevels");
        QTest::addColumn<int>("levels");
        // h = 16: four rows of header and middle, then two rows per level.
        QTest::newRow("no levels") << 500.0 << false << 0;
        // 10 - 64 is negative, so the lower limit of one level applies.
        QTest::newRow("tiny box still shows one") << 10.0 << true << 1;
        // 16 * 14 = 224, and (224 - 64) / 32 is exactly 5.
        QTest::newRow("exactly five") << 16.0 * 14 << true << 5;
        // (255 - 64) / 32 is about 5.97: one pixel short of the sixth level, and a part of a level
        // is not shown.
        QTest::newRow("just under six") << 16.0 * 16 - 1 << true << 5;
        // (5000 - 64) / 32 would be 154, so the upper limit decides.
        QTest::newRow("tall box at most twenty") << 5000.0 << true << 20;
    }
    void levelsPerSide()
    {
        QFETCH(double, height);
        QFETCH(bool, hasLevels);
        QFETCH(int, levels);
        QCOMPARE(orderBookLevelsPerSide(height, 16.0, hasLevels), levels);
    }

    void orderBookSides()
    {
        OrderBookPanel panel;
        market::OrderBookLevels book = bookOf(30);
        panel.setBook(&book);
        // The row height is asked from the panel instead of assumed, so the sizes below fit
        // whatever height it uses here.
        const double h = depthRowHeight(&panel);
        // int() cuts off the fraction, which could leave the panel just under ten rows and cost a
        // level; the extra pixel makes up for it.
        panel.resize(260, int(h * 10) + 1);  // (10h - 4h) / h / 2 = 3 levels
        QCOMPARE(panel.levelsPerSide(), 3);
        QVERIFY(!panel.waiting());
        // The asks with their highest on top (the best ask next to the middle row), the best bid first.
        const std::vector<PriceLevel> asks = panel.shownAsks();
        // The three asks nearest the middle are kept, 101 to 103, and then turned round. Taking
        // the highest three of the 30 would give 128 to 130.
        QCOMPARE(asks.size(), size_t(3));
        QCOMPARE(asks.front().first, 103.0);
        QCOMPARE(asks.back().first, 101.0);
        const std::vector<PriceLevel> bids = panel.shownBids();
        QCOMPARE(bids.front().first, 99.0);
        QCOMPARE(bids.back().first, 97.0);
        panel.resize(260, 4);
        QCOMPARE(panel.levelsPerSide(), 1);
        panel.resize(260, 4000);
        QCOMPARE(panel.levelsPerSide(), 20);
        panel.setLastPrice(100.5, -1.0);
        QCOMPARE(panel.middleText(), QStringLiteral("100.50"));
        // A missing price must clear the text, not leave the old 100.50 standing.
        panel.setLastPrice(std::nullopt, std::nullopt);
        QCOMPARE(panel.middleText(), QString());
    }

    // Three ways to have nothing to show: no book at all, a book with levels that is not yet
    // synced, and a book without levels.
    void orderBookWaitsUntilSynced()
    {
        OrderBookPanel panel;
        QVERIFY(panel.waiting());
        market::OrderBookLevels unsynced = bookOf(5, false);
        panel.setBook(&unsynced);
        QVERIFY(panel.waiting());
        market::OrderBookLevels empty;
        panel.setBook(&empty);
        QVERIFY(panel.waiting());
        // The minimum of one level doesn't apply to an empty book.
        QCOMPARE(panel.levelsPerSide(), 0);
    }

    void latestTrades()
    {
        LatestTradesPanel panel;
        QVERIFY(panel.waiting());
        std::deque<market::AggTrade> trades = tradesOf(100);
        panel.setTradeQueue(&trades);
        const std::vector<market::AggTrade> shown = panel.shownTrades();
        // Of 100 trades the newest 60 are shown, newest first: ids 99 down to 40. The queue itself
        // runs the other way.
        QCOMPARE(shown.size(), size_t(60));
        QCOMPARE(shown.front().id, std::optional<qint64>(99));
        QCOMPARE(shown.back().id, std::optional<qint64>(40));
        std::deque<market::AggTrade> few = tradesOf(3);
        panel.setTradeQueue(&few);
        // A queue shorter than the limit is shown whole.
        QCOMPARE(panel.shownTrades().size(), size_t(3));
    }

    void tradeTimes()
    {
        // Built from local time because the panel prints local time, so the test holds in any time
        // zone. The 900 milliseconds show that the time is cut to the second and not rounded up to
        // :08.
        const qint64 at = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7, 900), Qt::LocalTime).toMSecsSinceEpoch();
        QCOMPARE(formatTradeTime(at), QStringLiteral("09:05:07"));
        const market::AggTrade trade{1, at, 97000.5, 1234.0, true};
        // Price with two decimals, amount shortened to thousands (1234 becomes 1.23K), then the
        // time.
        QCOMPARE(LatestTradesPanel::rowTexts(trade), (std::vector<QString>{"97000.50", "1.23K", "09:05:07"}));
    }

    // Several ticker notifications in one turn repaint the tab prices once, on the same tabs.
    void tabsRepaintOncePerTurn()
    {
        testsupport::FakeExchange exchange;
        QVERIFY(exchange.start());
        platform::TestDoubles doubles = platform::installTestDoubles();
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        {
            market::BinanceAvailability availability;
            market::FallbackTickerCache cache{availability};
            market::SharedTickerStore store(cache, availability);
            CoinTabStrip strip(&store);
            strip.setTabs({QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT")}, QStringLiteral("BTC/USDT"));
            strip.show();
            // Kept to compare with the tab found after the refresh: the same pointer proves that
            // the tab was updated in place and not built again.
            CoinTab *btc = strip.tab(QStringLiteral("BTC/USDT"));
            // Lets the refreshes caused by opening the strip finish first, so they don't count in
            // the number taken next.
            testsupport::pump(20);
            const int before = strip.tickerRefreshCount();
            // (98.766 - 100) / 100 is -1.234%. The tab shows 1.23% without a sign and leaves the
            // direction to the arrow.
            store.applyStreamMessage(miniTicker(QStringLiteral("BTCUSDT"), 100, 98.766));
            Q_EMIT store.tickersChanged({QStringLiteral("BTC/USDT")});
            Q_EMIT store.tickersChanged({QStringLiteral("BTC/USDT")});
            Q_EMIT store.tickersChanged({QStringLiteral("ETH/USDT")});
            QTRY_COMPARE(strip.tickerRefreshCount(), before + 1);
            testsupport::pump(20);
            // Checked a second time after more turns, because the wait above ends at the first
            // refresh and would miss a late extra one.
            QCOMPARE(strip.tickerRefreshCount(), before + 1);
            QCOMPARE(strip.tab(QStringLiteral("BTC/USDT")), btc);
            QCOMPARE(btc->changeText(), QStringLiteral("1.23%"));
            QCOMPARE(btc->arrow(), CoinTab::Arrow::Down);
            // ETH was named in a notification but no ticker came for it, so its price stays a
            // dash.
            QCOMPARE(strip.tab(QStringLiteral("ETH/USDT"))->priceText(), QStringLiteral("—"));
        }
        endpoints::clearTestOverrides();
        platform::uninstallAll();
    }

    // The chart's coin choices reach the dashboard's store: linked and remembered among the recent.
    void chartPublishesTheLinkedCoin()
    {
        platform::TestDoubles doubles = platform::installTestDoubles();
        {
            // A fixed clock at 0 keeps the store independent of the real time.
            dashboard::LinkedCoinStore store([] { return qint64(0); });
            widget_kit::LinkedCoinSource &linked = store;  // what the chart holds
            linked.setLinkedCoin(QStringLiteral("ETH/USDT"));
            QCOMPARE(store.linkedSymbol().value_or(QString()), QStringLiteral("ETH/USDT"));
            QCOMPARE(linked.linkedSymbol().value_or(QString()), QStringLiteral("ETH/USDT"));
            QVERIFY(store.recentSymbols().contains(QStringLiteral("ETH/USDT")));
            widget_kit::LinkedSymbolRequest request;
            // The chart is on BTC while the store has ETH linked, so the pending switch answers
            // with ETH, and the request notes both the coin to go to and the one it came from.
            const std::optional<QString> next = testsupport::run(linked.pendingLinkedCoinSwitch(request, QStringLiteral("BTC/USDT")));
            QCOMPARE(next.value_or(QString()), QStringLiteral("ETH/USDT"));
            QCOMPARE(request.pendingSymbol.value_or(QString()), QStringLiteral("ETH/USDT"));
            QCOMPARE(request.previousSymbol.value_or(QString()), QStringLiteral("BTC/USDT"));
        }
        platform::uninstallAll();
    }

    void screenshot()
    {
        testsupport::FakeExchange exchange;
        QVERIFY(exchange.start());
        platform::TestDoubles doubles = platform::installTestDoubles();
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        settings::applyAppThemes();
        // Set before the widgets are created, so they are built and painted in the dark theme from
        // the start.
        ui::theme().setMode(ui::ThemeMode::Dark);
        {
            market::BinanceAvailability availability;
            market::FallbackTickerCache cache{availability};
            market::SharedTickerStore store(cache, availability);
            // Declared after the store, so it is destroyed first and takes the strip and the
            // panel, its children through the layouts, along while the store still exists.
            QWidget window;
            window.resize(1280, 720);
            auto *column = new QVBoxLayout(&window);
            auto *strip = new CoinTabStrip(&store);
            strip->setTabs({QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT"), QStringLiteral("SOL/USDT")},
                           QStringLiteral("BTC/USDT"));
            column->addWidget(strip);
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            WatchListPanelParams params;
            params.symbols = {QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT"), QStringLiteral("SOL/USDT")};
            params.currentSymbol = QStringLiteral("BTC/USDT");
            auto *panel = new WatchListPanel(store, *doubles.preferences, nullptr, nullptr, params);
            panel->setFixedWidth(280);
            market::OrderBookLevels book = bookOf(30);
            std::deque<market::AggTrade> trades = tradesOf(80);
            panel->orderBookPanel()->setBook(&book);
            panel->latestTradesPanel()->setTradeQueue(&trades);
            row->addWidget(panel);
            column->addLayout(row, 1);
            window.show();
            testsupport::pump(20);
            // The tickers arrive once the strip and the panel hold their coins.
            store.applyStreamMessage(miniTicker(QStringLiteral("BTCUSDT"), 96000, 97000.5));
            // BTC rises by about 1.04% and ETH falls by about 1.23%, so the picture shows both
            // directions; SOL gets no ticker.
            store.applyStreamMessage(miniTicker(QStringLiteral("ETHUSDT"), 3400, 3358.2));
            // Leaves time for the tab refresh, which is put off to a later turn, before the
            // picture is taken.
            testsupport::pump(60);
            QVERIFY(!panel->orderBookPanel()->waiting());
            testsupport::saveScreenshot(&window, QStringLiteral("va_zerud_watch_panel_dark"));
        }
        // The theme is shared by the whole process, so the dark mode must not remain for tests
        // that run afterwards.
        ui::theme().setMode(ui::ThemeMode::Light);
        endpoints::clearTestOverrides();
        platform::uninstallAll();
    }
};

QV_TEST_CLASS(CoinTabsWatchPanelTest)
#include "coin_tabs_watch_panel_test.moc"
