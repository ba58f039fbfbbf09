// The market-data notices: the fall-back strip's text for each set of backup exchanges and for a
// coin no backup exchange lists, in four languages, its absence below 1000 px, and the depth
// ladder's connection status until the first order-book sample.
#include "chart_page_rig.h"
#include "market_data/depth_test_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/header/market_source_notice.h"
#include "chart/price_panel/liquidity_ladder.h"
#include "l10n/catalogue.h"
#include "market_data/binance_availability.h"
#include "market_data/shared_ticker_store.h"
#include "ui/theme.h"

#include <QTest>

using namespace chart;
using namespace charttest;
using namespace std::chrono_literals;

namespace {

// The notice text is first read from the text function and from a bare widget, then from a whole
// chart page; the depth ladder is checked alone over a feed rig and then in a page. Fake exchanges
// answer the ticker and order-book requests, and the availability object decides whether the
// notice has anything to say. A test sets its replies before the step that triggers the requests,
// then waits for the state it needs. Endpoint overrides and the theme live outside the test
// objects, so what one test changes there can reach the next.
const QString kFirstSentenceEn =
    QStringLiteral("Binance is unavailable: prices and charts are from %1 (backup). Volumes may differ; order book and trades are paused.");
// The coin stands without its quote currency: the symbol PEPE/USDT has to read as PEPE here.
const QString kPepeSentenceEn = QStringLiteral("PEPE is unavailable until Binance is back (no backup exchange lists it).");

// Keeps the recorded reply's shape and changes the instrument and price of entry 0; the other
// fields of that entry stay as recorded. The price is written as a JSON string, not as a number.
QByteArray okxListing(const QString &coin, double last)
{
    json::Value v = json::decode(testsupport::FakeExchange::sharedFixture("okx_api_v5_market_tickers_swap.json"));
    // This is a reference into v, so the two writes below end up in the encoded reply. A copy
    // would leave the fixture's own coin in it.
    json::Object &first = v.at("data").as_array().at(0).as_object();
    first["instId"] = json::str(coin + "-USDT-SWAP");
    first["last"] = json::str(QString::number(last));
    return json::encode(v);
}

// Polling every 50 ms brings a listing well within the wait of a QTRY check, and the limit of 60 s
// keeps a ticker from going stale while a test runs.
market::SharedTickerStore::Options quickStore()
{
    market::SharedTickerStore::Options o;
    o.pollInterval = 50ms;
    o.staleAfter = 60000ms;
    return o;
}

// Records two failures with no success between them. Callers read the notice straight afterwards,
// so the switch has to be complete when the second call returns.
void enterFallback(market::BinanceAvailability &availability)
{
    availability.recordBinanceFailure();
    availability.recordBinanceFailure();
}

} // namespace

class MarketNoticeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sources column replaces %1 in the English sentence; an empty string marks the row that
    // expects no notice at all.
    void sourcesNameTheServingExchanges_data()
    {
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QList<int>>("served");
        QTest::addColumn<QString>("sources");
        QTest::newRow("binance live") << false << QList<int>{} << QString();
        // Before an exchange has served anything, both candidates are named.
        QTest::newRow("nothing served yet") << true << QList<int>{} << QStringLiteral("OKX / Bybit");
        QTest::newRow("bybit") << true << QList<int>{int(market::FallbackExchange::bybit)} << QStringLiteral("Bybit");
        // OKX is recorded first and Bybit second, yet Bybit is expected first: the text does not
        // follow the order of the list.
        QTest::newRow("both") << true << QList<int>{int(market::FallbackExchange::okx), int(market::FallbackExchange::bybit)}
                              << QStringLiteral("Bybit / OKX");
    }
    void sourcesNameTheServingExchanges()
    {
        QFETCH(bool, fallback);
        QFETCH(QList<int>, served);
        QFETCH(QString, sources);
        // The cache is built on the availability and the store on both, so this order of
        // declaration destroys them in reverse, the availability last.
        market::BinanceAvailability availability;
        market::FallbackTickerCache cache(availability);
        market::SharedTickerStore store(cache, availability);
        if (fallback)
            enterFallback(availability);
        for (int e : served)
            availability.noteFallbackSource(market::FallbackExchange(e));
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
        // This store has not polled. Equality with the first sentence alone therefore also shows
        // that a coin is not called unlisted before a listing is in.
        const QString text = marketSourceNoticeText(*en, availability, store, QStringLiteral("BTC/USDT"));
        QCOMPARE(text, sources.isEmpty() ? QString() : kFirstSentenceEn.arg(sources));
        // No symbol: never a second sentence.
        QCOMPARE(marketSourceNoticeText(*en, availability, store, std::nullopt), text);
        // With Binance live the English text is empty, and a translation that is empty too would
        // fail the check below that it differs.
        if (!fallback)
            return;
        for (const char *tag : {"ms", "zh", "zh_Hant"}) {
            const QString other = marketSourceNoticeText(*l10n::lookupAppLocalizations(QString::fromLatin1(tag)), availability,
                                                         store, std::nullopt);
            // The exchange names are expected untranslated and in the same order within each
            // sentence; the tag names the failing language.
            QVERIFY2(other.contains(sources) && other != text, tag);
        }
    }

    // Follows one notice through live, fall-back before a poll, fall-back with a listing, a change
    // of symbol and recovery. Apart from the wait for the poll, each change is read back at once,
    // so the text must be current without a turn of the event loop.
    void aCoinNoBackupListsIsNamedOnceAPollIsIn()
    {
        testsupport::FakeExchange exchange;
        QVERIFY(exchange.start());
        for (endpoints::Service s : {endpoints::Service::FuturesRest, endpoints::Service::Okx, endpoints::Service::Bybit})
            endpoints::setTestOverride(s, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        // Of the two backup exchanges just OKX gets a ticker reply here, which is why the notice
        // is later expected to name OKX alone.
        exchange.onJson("GET", QStringLiteral("/api/v5/market/tickers"), 200, okxListing(QStringLiteral("BTC"), 41000));
        market::BinanceAvailability availability;
        market::FallbackTickerCache cache(availability);
        market::SharedTickerStore store(cache, availability, quickStore());
        // The address of this variable serves as the subscription's owner; its value plays no
        // part.
        int owner = 0;
        store.setTickerSubscription(&owner, {QStringLiteral("BTC/USDT"), QStringLiteral("PEPE/USDT")});
        MarketSourceNotice notice(availability, store);
        notice.setSymbol(QStringLiteral("PEPE/USDT"));
        QCOMPARE(notice.text(), QString());
        // Without text the widget asks for no height, so a layout leaves no empty strip.
        QCOMPARE(notice.heightForWidth(800), 0);
        enterFallback(availability);
        QVERIFY(!notice.text().isEmpty());
        QVERIFY(!notice.text().contains(kPepeSentenceEn));  // before the first poll
        QVERIFY(notice.heightForWidth(800) > 0);
        // The wait lets the event loop deliver a poll. The listing lacks PEPE, so the second
        // sentence is appended after one blank.
        QTRY_VERIFY(notice.text().endsWith(QStringLiteral(" ") + kPepeSentenceEn));
        QVERIFY(notice.text().startsWith(kFirstSentenceEn.arg(QStringLiteral("OKX"))));
        // BTC is in the listing, so the change of symbol alone removes the second sentence.
        notice.setSymbol(QStringLiteral("BTC/USDT"));
        QCOMPARE(notice.text(), kFirstSentenceEn.arg(QStringLiteral("OKX")));
        // One success is enough to leave the fall-back, while entering it took two failures here.
        availability.recordBinanceSuccess();
        QCOMPARE(notice.text(), QString());
        // A poll sent after the overrides are cleared would no longer go to the fake exchange, so
        // the store is disposed of first.
        store.disposeTickerStore();
        endpoints::clearTestOverrides();
    }

    // Takes the ladder from connecting to error and then to a painted sample. The failing reply is
    // set before the feed starts, so no live book can supply a sample in between.
    void theLadderShowsItsStatusUntilTheFirstSample()
    {
        depthtest::FeedRig feed;
        QVERIFY(feed.start());
        feed.exchange.onJson("GET", depthtest::kDepthPath, 500, "{}");
        LiquidityLadder ladder;
        ladder.resize(400, 300);
        ladder.setFeed(feed.feed.get());
        QCOMPARE(ladder.objectName(), QString::fromLatin1(LiquidityLadder::kStatusKey));
        QCOMPARE(ladder.statusText(), QStringLiteral("Liquidity: connecting to the Binance order book…"));
        feed.feed->startLiquidityFeed(false);
        QTRY_COMPARE(feed.feed->state(), market::LiquidityFeedState::error);
        QCOMPARE(ladder.statusText(), QStringLiteral("Liquidity: the Binance order book is unavailable, retrying…"));
        QVERIFY(!ladder.paintsLadder());

        market::LiquiditySnapshot s;
        s.timeMs = feed.nowMs;
        s.midPrice = 100;
        s.bucketSize = 1;
        // With buckets 1 wide from 95, the ten entries cover 95 to 104: the bids lie at 95 to 97
        // and the asks at 101 to 103, on either side of the middle price 100.
        s.firstBucket = 95;
        s.bids = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0};
        s.asks = {0, 0, 0, 0, 0, 0, 4, 5, 6, 0};
        // A sample from the history is enough to replace the status, though the feed was last seen
        // in the error state.
        feed.feed->prependLiquidityHistory({s});
        QVERIFY(ladder.paintsLadder());
        QCOMPARE(ladder.objectName(), QString::fromLatin1(LiquidityLadder::kPaintKey));
        QCOMPARE(ladder.statusText(), QString());
        // The range 90 to 110 contains every bucket of the sample, so the painter must have
        // entries.
        ladder.setPriceRange(90, 110);
        const indicators::LiquidityLadderPainter painter = ladder.currentPainter();
        QVERIFY(painter.sample.has_value());
        QCOMPARE(painter.sample->timeMs, s.timeMs);
        QVERIFY(!painter.entries().isEmpty());
        feed.feed->stopLiquidityFeed();
    }

    // A snapshot older than the stream: the book waits for the back-off, and the ladder says it is
    // catching up instead of painting its last sample; in each language.
    void theLadderSaysWhenTheBookIsCatchingUp()
    {
        depthtest::FeedRig feed;
        QVERIFY(feed.start());
        feed.serveSnapshot(100, {{99, 1}}, {{101, 1}});
        QVERIFY(feed.goLive());
        // The ladder needs a sample before the gap; otherwise it would show a status for want of
        // data, and the test would prove nothing about catching up.
        feed.sample();
        LiquidityLadder ladder;
        ladder.resize(400, 300);
        ladder.setFeed(feed.feed.get());
        QVERIFY(ladder.paintsLadder());

        // The stream jumps ahead of every snapshot the exchange serves.
        feed.feed->onDepthUpdate(depthtest::depthUpdate(500, 510, 499));
        // The served snapshot stays at 100 while the stream is at 500 and above, so fetching it
        // again cannot close the gap.
        QTRY_VERIFY(feed.feed->catchingUp());
        QVERIFY(!ladder.paintsLadder());
        QCOMPARE(ladder.objectName(), QString::fromLatin1(LiquidityLadder::kStatusKey));
        QCOMPARE(ladder.statusText(), QStringLiteral("Liquidity: the Binance order book is catching up…"));
        QStringList texts{ladder.statusText()};
        for (const char *locale : {"ms", "zh", "zh_Hant"})
            texts << l10n::lookupAppLocalizations(QString::fromLatin1(locale))->liquidityLadderCatchingUp();
        // Four texts must remain after duplicates are dropped; one translation left equal to
        // another would give three.
        texts.removeDuplicates();
        QCOMPARE(texts.size(), 4);
        feed.feed->stopLiquidityFeed();
    }

    void aNarrowWindowShowsNoNotice()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        endpoints::setTestOverride(endpoints::Service::Okx, rig.exchange.baseUrl());
        // OKX lists ETH only: the chart's BTC has no backup.
        rig.exchange.onJson("GET", QStringLiteral("/api/v5/market/tickers"), 200, okxListing(QStringLiteral("ETH"), 2100));
        // Replaces the rig's store with the fast-polling one before a page window is made from the
        // rig.
        rig.tickerStore = std::make_unique<market::SharedTickerStore>(rig.tickers, rig.availability, quickStore());
        ui::theme().setMode(ui::ThemeMode::Light);
        {
            PageWindow wide(rig, QSize(1600, 900), true);
            QTRY_VERIFY(wide.page->state().payload());
            // The candles are loaded before Binance is marked as failing, so the page already has
            // a chart when the notice appears.
            enterFallback(rig.availability);
            MarketSourceNotice *notice = wide.page->marketNotice();
            QVERIFY(notice);
            QTRY_VERIFY(notice->text().endsWith(QStringLiteral("BTC is unavailable until Binance is back (no backup exchange lists it).")));
            QTRY_VERIFY(notice->isVisible() && notice->height() > 0);
            testsupport::pump(100);
            testsupport::saveScreenshot(&wide.window, QStringLiteral("chart_fallback_notice_light_1600"));
        }
        {
            // The availability is still in fall-back from the block above, so the missing notice
            // comes from the width of 900 and not from a live Binance.
            PageWindow narrow(rig, QSize(900, 860), true);
            QTRY_VERIFY(narrow.page->state().payload());
            testsupport::pump(50);
            QVERIFY(!testsupport::isShown(&narrow.window, QString::fromLatin1(MarketSourceNotice::kKey)));
        }
        ui::theme().setMode(ui::ThemeMode::Dark);
        rig.tickerStore->disposeTickerStore();
    }

    void theLadderStatusBesideThePriceScale_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("shot");
        QTest::newRow("dark 1600") << QSize(1600, 900) << true << QStringLiteral("chart_ladder_status_dark_1600");
        QTest::newRow("light 420") << QSize(420, 860) << false << QStringLiteral("chart_ladder_status_light_420");
    }
    void theLadderStatusBesideThePriceScale()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QString, shot);
        depthtest::DepthExchange depth;
        QVERIFY(depth.start());
        // Makes a real order-book feed for each symbol asked for. It is declared before the rig,
        // which keeps its address, and so outlives it.
        LiquidityFeedRegistry books([&](const QString &symbol) {
            return std::make_unique<market::OrderBookLiquidityFeed>(symbol);
        });
        ChartRig rig;
        QVERIFY(rig.start());
        rig.liquidityFeeds = &books;
        rig.signIn();
        serveWalkCandles(rig);
        // An empty history together with the failing depth request leaves the ladder without a
        // sample; either source could otherwise replace the status this test looks for.
        rig.backend.onJson("GET", QStringLiteral("/dashboard/liquidity-history"), 200, "{\"samples\":[]}");
        rig.exchange.onJson("GET", depthtest::kDepthPath, 500, "{}");
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        {
            PageWindow page(rig, size, true, {QStringLiteral("liquidity")});
            // The ladder pointer is tested first because the page may not have made the ladder
            // yet.
            QTRY_VERIFY(page.page->liquidityLadder() && page.page->liquidityLadder()->isVisible());
            QTRY_COMPARE(page.page->state().liquidityFeed()->state(), market::LiquidityFeedState::error);
            QCOMPARE(page.page->liquidityLadder()->statusText(),
                     QStringLiteral("Liquidity: the Binance order book is unavailable, retrying…"));
            testsupport::pump(100);
            testsupport::saveScreenshot(&page.window, shot);
        }
        ui::theme().setMode(ui::ThemeMode::Dark);
    }
};

QV_TEST_CLASS(MarketNoticeTest)
#include "market_notice_test.moc"
