// The chart's watch list: its sort cycle and orders, the rows with live prices, the saved sort and
// expanded flag, the ticker subscription and the feeds it holds for the selected coin, the
// direction colours, and the wide page with coin tabs and the list in both themes.
#include "chart_page_rig.h"
#include "market_data/depth_test_rig.h"
#include "support/screenshot_checks.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/watch/chart_watch_list.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/shared_ticker_store.h"
#include "platform/preferences.h"
#include "ui/theme.h"
#include "widget_kit/signed_value_color.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace chart;
using namespace charttest;

namespace {

market::MarketTicker tickerWithChange(double percent)
{
    // With an open price of 100 the change in percent equals the distance of the last price from
    // 100: 5 gives 105 and -2 gives 98. Sorting by change and by price therefore yields the same
    // order.
    market::MarketTicker t;
    t.openPrice = 100;
    t.lastPrice = 100 + percent;
    t.highPrice = 110;
    t.lowPrice = 90;
    t.quoteVolume = 1.5e9;
    return t;
}

QByteArray miniTicker(const QString &symbol, double open, double last)
{
    // Starts from the shared sample message, so fields not replaced here keep their sample values.
    // High and low are derived to enclose both prices: 2000 and 2100 give a high of 2121 and a low
    // of 1980. The numbers are written as text with at most six significant digits, which is
    // enough for the prices used here.
    json::Value v = json::decode(testsupport::FakeExchange::sharedFixture("binance_ws_miniTicker.json"));
    v.as_object()["s"] = json::str(symbol);
    v.as_object()["o"] = json::str(QString::number(open));
    v.as_object()["c"] = json::str(QString::number(last));
    v.as_object()["h"] = json::str(QString::number(std::max(open, last) * 1.01));
    v.as_object()["l"] = json::str(QString::number(std::min(open, last) * 0.99));
    return json::encode(v);
}

// A panel on a ticker store and the two feed registries, all on the fake exchange.
struct PanelRig {
    // Owns what a WatchListPanel works on but not the panel itself. The panel gets the store and
    // the preferences by reference and the registries as plain pointers, so it has to be destroyed
    // before the rig. Declaring it after the rig in a test ensures that. start() must succeed
    // before makePanel(), which dereferences the store.
    depthtest::DepthExchange exchange;
    // The platform doubles are installed while the rig is being constructed, so preferences can be
    // filled in before a panel exists.
    platform::TestDoubles doubles = platform::installTestDoubles();
    market::BinanceAvailability availability;
    market::FallbackTickerCache cache{availability};
    market::AggTradeRequestGate gate;
    std::unique_ptr<market::SharedTickerStore> store;
    std::unique_ptr<LiquidityFeedRegistry> books;
    std::unique_ptr<LargeTradesFeedRegistry> trades;
    QStringList selected;
    bool hidden = false;

    bool start()
    {
        if (!exchange.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        store = std::make_unique<market::SharedTickerStore>(cache, availability);
        books = std::make_unique<LiquidityFeedRegistry>();
        trades = std::make_unique<LargeTradesFeedRegistry>(gate);
        return true;
    }
    ~PanelRig()
    {
        // The store and the registries go while the overrides and the platform doubles are still
        // in place. Both of those are process-wide and are undone last, so the next test starts
        // without them.
        store.reset();
        books.reset();
        trades.reset();
        endpoints::clearTestOverrides();
        platform::uninstallAll();
    }
    WatchListPanelParams params(QStringList symbols, std::optional<QString> current, QStringList tabs = {})
    {
        WatchListPanelParams p;
        p.symbols = std::move(symbols);
        p.currentSymbol = std::move(current);
        p.coinTabs = std::move(tabs);
        // The callbacks only record what happened. Selecting a coin does not change the current
        // symbol by itself: a test does that by passing new parameters to updateParams().
        p.onSelect = [this](const QString &s) { selected.append(s); };
        p.onHide = [this] { hidden = true; };
        return p;
    }
    std::unique_ptr<WatchListPanel> makePanel(WatchListPanelParams p)
    {
        auto panel = std::make_unique<WatchListPanel>(*store, *doubles.preferences, books.get(), trades.get(), std::move(p));
        // The fixed size limits how many rows fit, which the test of the gradual row building
        // depends on.
        panel->resize(280, 700);
        panel->show();
        return panel;
    }
};

} // namespace

class WatchListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sortOrders_data()
    {
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QString>("sortText");
        QTest::addColumn<QStringList>("expected");
        const QStringList four{"A/USDT", "B/USDT", "C/USDT", "D/USDT"};  // +5 %, none, -2 %, +5 %
        // A coin without a ticker goes last in both directions, and coins with equal values keep
        // their list order in both. Ascending is therefore not the reverse of descending: A stays
        // before D each time, and B stays at the end.
        QTest::newRow("change descending") << four << "change:desc" << QStringList{"A/USDT", "D/USDT", "C/USDT", "B/USDT"};
        QTest::newRow("change ascending") << four << "change:asc" << QStringList{"C/USDT", "A/USDT", "D/USDT", "B/USDT"};
        QTest::newRow("price descending") << four << "price:desc" << QStringList{"A/USDT", "D/USDT", "C/USDT", "B/USDT"};
        QTest::newRow("unsorted") << four << "" << four;
        // A column that is not known leaves the list unsorted, in the order it was given.
        QTest::newRow("unknown column") << four << "volume:desc" << four;
        QTest::newRow("symbol ascending") << QStringList{"ETHUSDT", "BTC/USDT", "SOL/USDT"} << "symbol:asc"
                                          << QStringList{"BTC/USDT", "ETHUSDT", "SOL/USDT"};
        QTest::newRow("symbol descending") << QStringList{"ETHUSDT", "BTC/USDT", "SOL/USDT"} << "symbol:desc"
                                           << QStringList{"SOL/USDT", "ETHUSDT", "BTC/USDT"};
        // A column without a direction sorts ascending.
        QTest::newRow("no direction") << QStringList{"ETHUSDT", "BTC/USDT"} << "symbol" << QStringList{"BTC/USDT", "ETHUSDT"};
    }
    void sortOrders()
    {
        QFETCH(QStringList, symbols);
        QFETCH(QString, sortText);
        QFETCH(QStringList, expected);
        // Chooses the change by first letter: A and D share +5 so that they tie, C falls by 2, and
        // B has no ticker. In the rows sorted by symbol the lookup has no influence on the
        // expected order.
        const TickerLookup lookup = [](const QString &s) -> std::optional<market::MarketTicker> {
            if (s.startsWith('A') || s.startsWith('D'))
                return tickerWithChange(5);
            if (s.startsWith('C'))
                return tickerWithChange(-2);
            return std::nullopt;
        };
        QCOMPARE(sortedWatchListSymbols(symbols, parseWatchListSort(sortText), lookup), expected);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("base");
        QTest::newRow("pair") << "BTC/USDT" << "BTC";
        QTest::newRow("stream") << "btcusdt" << "BTC";
        QTest::newRow("suffix") << "eth/usdt:USDT" << "ETH";
    }
    void texts()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, base);
        QCOMPARE(watchListBaseSymbol(symbol), base);
        QCOMPARE(formatPercentChange(std::nullopt), QStringLiteral("—"));
        // Zero carries a plus sign, while a missing value becomes a dash, so the two stay
        // distinguishable.
        QCOMPARE(formatPercentChange(0.0), QStringLiteral("+0.00%"));
        // The value -0.125 has an exact binary form and lies midway between two results. Expecting
        // -0.13 fixes the rounding as away from zero, where rounding half to even would give
        // -0.12.
        QCOMPARE(formatPercentChange(-0.125), QStringLiteral("-0.13%"));
        QCOMPARE(formatPercentChange(5.0), QStringLiteral("+5.00%"));
        market::MarketTicker zeroOpen;
        zeroOpen.lastPrice = 5;
        // With an open price of zero a percentage would mean a division by zero, so there is no
        // value at all.
        QVERIFY(!tickerPercentChange(zeroOpen).has_value());
    }

    void signedColours()
    {
        const QColor def(Qt::gray);
        QCOMPARE(widget_kit::signedValueColor(2.0, def), QColor(0x4C, 0xAF, 0x50));
        QCOMPARE(widget_kit::signedValueColor(-0.1, def), QColor(0xF4, 0x43, 0x36));
        // Zero and a missing value both take the colour passed in. Only the sign counts, not the
        // size of the change.
        QCOMPARE(widget_kit::signedValueColor(0.0, def), def);
        QCOMPARE(widget_kit::signedValueColor(std::nullopt, def), def);
    }

    void threeTapsOnATitleCycleTheSavedSort()
    {
        PanelRig rig;
        QVERIFY(rig.start());
        // The coins start out of alphabetical order, so the ascending sort visibly changes the
        // list and the unsorted state visibly restores it.
        auto panel = rig.makePanel(rig.params({"ETH/USDT", "BTC/USDT"}, QStringLiteral("BTC/USDT")));
        auto *title = testsupport::require<QAbstractButton>(panel.get(), WatchListPanel::sortKey(WatchListSortColumn::Symbol));
        platform::PreferenceStore &prefs = *rig.doubles.preferences;
        const QString key = QString::fromLatin1(prefkey::kWatchListSort);
        testsupport::click(title);
        QCOMPARE(prefs.getString(key), std::optional<QString>(QStringLiteral("symbol:asc")));
        QCOMPARE(panel->displayedSymbols(), (QStringList{"BTC/USDT", "ETH/USDT"}));
        QVERIFY(testsupport::findOrNull(panel.get(), QStringLiteral("my-chart-watch-sort-asc")));
        // The keyboard works the title as well.
        title->setFocus();
        QTest::keyClick(title, Qt::Key_Space);
        // Descending gives ETH before BTC, the same as the original order. The saved text and the
        // direction marker are what tell this state from the unsorted one.
        QCOMPARE(prefs.getString(key), std::optional<QString>(QStringLiteral("symbol:desc")));
        QVERIFY(testsupport::findOrNull(panel.get(), QStringLiteral("my-chart-watch-sort-desc")));
        testsupport::click(title);
        // The unsorted state is stored by removing the key, not by saving an empty text.
        QVERIFY(!prefs.getString(key).has_value());
        QCOMPARE(panel->displayedSymbols(), (QStringList{"ETH/USDT", "BTC/USDT"}));
        QVERIFY(!testsupport::findOrNull(panel.get(), QStringLiteral("my-chart-watch-sort-asc")));

        // Three taps on price: descending, ascending, unsorted.
        auto *price = testsupport::require<QAbstractButton>(panel.get(), WatchListPanel::sortKey(WatchListSortColumn::Price));
        for (const char *expected : {"price:desc", "price:asc"}) {
            testsupport::click(price);
            QCOMPARE(prefs.getString(key), std::optional<QString>(QString::fromLatin1(expected)));
        }
        testsupport::click(price);
        QVERIFY(!panel->sort().column);
    }

    void savedPreferencesAreApplied()
    {
        PanelRig rig;
        QVERIFY(rig.start());
        // Both preferences are written before the panel is made, since the test expects them to be
        // in effect straight after construction. The saved sort names a column the list does not
        // have, which has to end up as no sort.
        rig.doubles.preferences->setString(QString::fromLatin1(prefkey::kWatchListSort), QStringLiteral("volume:desc"));
        rig.doubles.preferences->setBool(QString::fromLatin1(prefkey::kWatchListExpanded), true);
        auto panel = rig.makePanel(rig.params({"ETH/USDT", "BTC/USDT"}, std::nullopt));
        QVERIFY(!panel->sort().column);
        QVERIFY(panel->expanded());
        // The click reverses the saved state, and the new value has to be stored at once so that
        // the next panel starts from it.
        testsupport::click(testsupport::require(panel.get(), QString::fromLatin1(WatchListPanel::kExpand)));
        QVERIFY(!panel->expanded());
        QCOMPARE(rig.doubles.preferences->getBool(QString::fromLatin1(prefkey::kWatchListExpanded)), std::optional<bool>(false));
        testsupport::click(testsupport::require(panel.get(), QString::fromLatin1(WatchListPanel::kHide)));
        QVERIFY(rig.hidden);
    }

    void rowsShowLivePricesAndSwitchTheCoin()
    {
        PanelRig rig;
        QVERIFY(rig.start());
        auto panel = rig.makePanel(rig.params({"BTC/USDT", "ETH/USDT"}, QStringLiteral("BTC/USDT"), {"SOL/USDT"}));
        const QString subscribed = rig.store->currentSymbols().join(QLatin1Char(','));
        // Two listed coins and one tab make three subscriptions. BTC is both listed and current
        // but counts once, and SOL is subscribed although it has no place in the list.
        QCOMPARE(int(rig.store->currentSymbols().size()), 3);
        QVERIFY2(subscribed.contains(QStringLiteral("SOL")) && subscribed.contains(QStringLiteral("ETH")), qPrintable(subscribed));
        auto *eth = testsupport::require<QAbstractButton>(panel.get(), WatchListPanel::rowKey(QStringLiteral("ETH/USDT")));
        QVERIFY(eth->accessibleName().contains(QStringLiteral("—")));
        // The message goes straight into the store without a socket. From 2000 to 2100 is +5 %.
        // The row may follow only after the event loop has run, so the check is repeated until it
        // holds.
        rig.store->applyStreamMessage(miniTicker(QStringLiteral("ETHUSDT"), 2000, 2100));
        QTRY_VERIFY(eth->accessibleName().contains(QStringLiteral("+5.00%")));
        testsupport::click(eth);
        QCOMPARE(rig.selected, QStringList{"ETH/USDT"});
        eth->setFocus();
        QTest::keyClick(eth, Qt::Key_Return);
        // The Return key reports the same coin a second time: the panel does not filter out
        // repeated selections.
        QCOMPARE(int(rig.selected.size()), 2);

        // The selected coin's block.
        rig.store->applyStreamMessage(miniTicker(QStringLiteral("BTCUSDT"), 40000, 39000));
        auto *price = testsupport::require<QLabel>(panel.get(), QString::fromLatin1(WatchListPanel::kSelectedPrice));
        QTRY_VERIFY(price->text() != QStringLiteral("—"));
        QCOMPARE(price->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));

        // No coins: the hint.
        panel->updateParams(rig.params({}, QStringLiteral("BTC/USDT")));
        QVERIFY(testsupport::isShown(panel.get(), QString::fromLatin1(WatchListPanel::kEmpty)));
    }

    void rowsAreBuiltAsTheListScrolls()
    {
        PanelRig rig;
        QVERIFY(rig.start());
        QStringList symbols;
        // Numbers padded to three digits make the text order equal the numeric order, so the last
        // coin in the list is also the first one after a descending sort.
        for (int i = 0; i < 300; ++i)
            symbols.append(QStringLiteral("C%1/USDT").arg(i, 3, 10, QLatin1Char('0')));
        auto panel = rig.makePanel(rig.params(symbols, QStringLiteral("C000/USDT")));
        testsupport::pump(50);
        QCOMPARE(int(panel->displayedSymbols().size()), 300);
        const int first = panel->builtRowCount();
        // The panel knows all 300 symbols but has built rows for only a part of them, and the last
        // coin has no widget yet.
        QVERIFY2(first > 0 && first < 300, qPrintable(QString::number(first)));
        QVERIFY(!testsupport::findOrNull(panel.get(), WatchListPanel::rowKey(QStringLiteral("C299/USDT"))));

        // The keyboard: the last built row taking the focus builds the next ones.
        auto *last = testsupport::require<QAbstractButton>(panel.get(), WatchListPanel::rowKey(symbols.at(first - 1)));
        // Keyboard focus is given only within an active window, so the window is activated before
        // the focus is moved.
        QVERIFY(testsupport::activateWindowOf(panel.get()));
        last->setFocus(Qt::TabFocusReason);
        QVERIFY(panel->builtRowCount() > first);
        // The row after the former last one exists by now, so Tab moves on to it. Had it not been
        // built, the focus would have left the list at this point.
        QTest::keyClick(last, Qt::Key_Tab);
        QCOMPARE(panel->window()->focusWidget()->objectName(), WatchListPanel::rowKey(symbols.at(first)));

        // Scrolled to the end, every row exists; a sort keeps the whole order.
        auto *scroll = testsupport::require<QScrollArea>(panel.get(), QString::fromLatin1(WatchListPanel::kList));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_VERIFY(testsupport::findOrNull(panel.get(), WatchListPanel::rowKey(QStringLiteral("C299/USDT"))));
        // Two clicks lead through ascending to descending, which puts C299 first.
        testsupport::click(testsupport::require<QAbstractButton>(panel.get(), WatchListPanel::sortKey(WatchListSortColumn::Symbol)));
        testsupport::click(testsupport::require<QAbstractButton>(panel.get(), WatchListPanel::sortKey(WatchListSortColumn::Symbol)));
        QCOMPARE(panel->displayedSymbols().first(), QStringLiteral("C299/USDT"));
        QVERIFY(testsupport::findOrNull(panel.get(), WatchListPanel::rowKey(QStringLiteral("C299/USDT"))));
    }

    void theSelectedCoinsFeedsMoveWithIt()
    {
        PanelRig rig;
        QVERIFY(rig.start());
        auto panel = rig.makePanel(rig.params({"BTC/USDT"}, std::nullopt));
        // Without a selected coin the panel holds neither feed.
        QVERIFY(!panel->liquidityFeed() && !panel->largeTradesFeed());
        panel->updateParams(rig.params({"BTC/USDT"}, QStringLiteral("BTC/USDT")));
        market::OrderBookLiquidityFeed *btc = panel->liquidityFeed();
        QVERIFY(btc && panel->largeTradesFeed());
        QVERIFY(!btc->fastUpdates());
        panel->updateParams(rig.params({"BTC/USDT", "ETH/USDT"}, QStringLiteral("BTC/USDT")));
        // A change to the list alone must keep the same feed object and its single subscription.
        // Taking it again without letting go would raise the count to 2.
        QCOMPARE(panel->liquidityFeed(), btc);
        QCOMPARE(btc->subscriberCount(), 1);
        QTRY_VERIFY(panel->repaintCount() > 0);  // every 500 ms while a feed is held
        panel->updateParams(rig.params({"BTC/USDT", "ETH/USDT"}, QStringLiteral("ETH/USDT")));
        // The feed is read after the panel has moved on, so the registry has to keep it alive
        // beyond its last subscriber.
        QCOMPARE(btc->subscriberCount(), 0);
        QCOMPARE(panel->liquidityFeed()->symbol(), QStringLiteral("ETH/USDT"));
        // The pointer is taken while the panel still exists, because afterwards it can no longer
        // be asked for its feed.
        market::OrderBookLiquidityFeed *eth = panel->liquidityFeed();
        panel.reset();
        // Destroying the panel has to give back the feed and the ticker subscription alike, or
        // both would keep running for a list that is gone.
        QCOMPARE(eth->subscriberCount(), 0);
        QVERIFY(rig.store->currentSymbols().isEmpty());
    }

    void theWidePageWithTabsAndList_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("shot");
        QTest::newRow("dark") << true << false << QStringLiteral("chart_watch_dark_1600");
        QTest::newRow("light") << false << false << QStringLiteral("chart_watch_light_1600");
        QTest::newRow("expanded") << true << true << QStringLiteral("chart_watch_expanded_dark_1600");
    }
    void theWidePageWithTabsAndList()
    {
        QFETCH(bool, dark);
        QFETCH(bool, expanded);
        QFETCH(QString, shot);
        ChartRig rig;
        QVERIFY(rig.start());
        // Signing in comes before the tabs are saved, because their preference key is built for
        // the user. The expanded flag uses a plain key.
        rig.signIn();
        serveWalkCandles(rig, {QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT"), QStringLiteral("SOL/USDT"),
                               QStringLiteral("XRP/USDT"), QStringLiteral("DOGE/USDT")});
        // The store, the preferences and the theme are all set before the page is created, so it
        // comes up with them from the start.
        rig.tickerStore = std::make_unique<market::SharedTickerStore>(rig.tickers, rig.availability);
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kTabs), {QStringLiteral("ETH/USDT"), QStringLiteral("SOL/USDT")});
        rig.doubles.preferences->setBool(QString::fromLatin1(prefkey::kWatchListExpanded), expanded);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        {
            PageWindow page(rig, QSize(1600, 900), true);
            QTRY_VERIFY(page.page->state().payload());
            QTRY_VERIFY(page.page->watchList());
            // BTC gains 3.125 % and SOL about 6.6 %, while ETH loses 2.25 %, so the picture shows
            // both direction colours.
            for (const auto &[s, o, c] : {std::tuple{"BTCUSDT", 40000.0, 41250.0}, std::tuple{"ETHUSDT", 2200.0, 2150.5},
                                          std::tuple{"SOLUSDT", 95.0, 101.3}})
                rig.tickerStore->applyStreamMessage(miniTicker(QString::fromLatin1(s), o, c));
            // Lets the new prices be laid out and painted before the window is captured.
            testsupport::pump(200);
            QVERIFY(testsupport::isShown(&page.window, QString::fromLatin1(WatchListPanel::kSelectedCoin)));
            testsupport::saveScreenshot(&page.window, shot);
            // Hidden, the list lets go of everything it held.
            testsupport::click(testsupport::require(&page.window, QString::fromLatin1(WatchListPanel::kHide)));
            QTRY_VERIFY(!page.page->watchList());
            QVERIFY(testsupport::isShown(&page.window, QString::fromLatin1(PriceChartScreen::kWatchShow)));
        }
        // The theme is shared by the whole process, so it is set to dark again for the tests that
        // follow.
        ui::theme().setMode(ui::ThemeMode::Dark);
    }
};

QV_TEST_CLASS(WatchListTest)
#include "watch_list_test.moc"
