/*
 * Checks that the trade book's state ignores replies that arrive too late and that the price poll
 * stops when its owner goes. Backend replies are held behind a gate the test opens, and repeat
 * timers come from a manual clock, so each race is played in a fixed order. The tests rely on init
 * for a started exchange, a fresh clock and a signed-in session, and their state must be gone
 * before cleanup frees the context it points into.
 */
#include "support/fake_backend.h"
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json_coercion.h"
#include "dashboard/my_coins_api.h"
#include "market_data/futures_price_poll.h"
#include "shell/app_context.h"
#include "trades/book/new_trade_form_page.h"
#include "trades/book/trade_book_state.h"
#include "trades/book/trade_record.h"
#include "ui/async.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

const QString kBookTradesPath = QStringLiteral("/trading/strategy-trades");
const QString kBookCoinsPath = QStringLiteral("/user-coins");
const QString kBookTickerPath = QStringLiteral("/fapi/v2/ticker/price");

// The symbol is spliced in unescaped, so it must need no JSON escaping.
QByteArray oneTrade(int id, const char *symbol)
{
    return QByteArray("{\"trades\":[{\"id\":") + QByteArray::number(id) + ",\"symbol\":\"" + symbol
        + "\",\"direction\":\"LONG\",\"leverage\":7,\"margin_mode\":\"ISOLATED\",\"status\":\"open\"}]}";
}

// Builds a 200 reply that is held back until the gate opens. The gate is shared, so one open()
// releases all replies that carry it.
FakeResponse gated(const std::shared_ptr<ResponseGate> &gate, const QByteArray &body)
{
    FakeResponse response = FakeResponse::json(200, body);
    response.gate = gate;
    return response;
}

} // namespace

class TradeBookStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<FakeExchange> exchange;
    ManualClock clock;

    // Must be called after init, since it hands out raw pointers into the current context. The
    // timer factory captures this test object, whose clock the tests then advance by hand.
    trades::TradeBookServices services()
    {
        trades::TradeBookServices s;
        s.session = &f->context->session;
        s.client = &f->context->backend;
        api::ApiClient *client = s.client;
        s.fetchCoins = [client] { return dashboard::fetchUserCoins(*client); };
        s.timers = [this] { return clock.makeTimer(); };
        return s;
    }

private Q_SLOTS:
    void init()
    {
        exchange = std::make_unique<FakeExchange>();
        QVERIFY(exchange->start());
        // The address is read once the fake exchange has started, and the override is set before
        // the screen fixture and its context are built.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange->baseUrl());
        clock = ManualClock();
        f = std::make_unique<ScreenFixture>();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
    }
    void cleanup()
    {
        // The screen fixture goes first, while the exchange it may call still exists.
        f.reset();
        endpoints::clearTestOverrides();
        exchange.reset();
    }

    // Two listing loads overlap: the newer one's rows stay when the older reply arrives last.
    void staleListingReplyDropped()
    {
        auto gate = std::make_shared<ResponseGate>();
        f->backend.onSequence("GET", kBookTradesPath,
                              {gated(gate, oneTrade(1, "BTC/USDT")), FakeResponse::json(200, oneTrade(2, "ETH/USDT"))});
        trades::TradeBookState state(services());
        int failures = 0;
        const auto failed = [&failures](const std::exception &) { ++failures; };
        ui::startDetached(&state, state.loadListing(QString(), QStringLiteral("all"), failed), "test: ");
        // Waiting for the first request ties the gated reply to the first load; the second load
        // then takes the next reply in the sequence.
        QVERIFY(f->backend.waitForRequest(kBookTradesPath, 1));
        ui::startDetached(&state, state.loadListing(QStringLiteral("ETH"), QStringLiteral("open"), failed), "test: ");
        // Loading ends with the newer load although the older one is still waiting.
        QTRY_VERIFY(!state.listingLoading());
        QCOMPARE(state.listedTrades().size(), 1);
        QCOMPARE(state.listedTrades().first().idText, QStringLiteral("2"));
        // The spy starts after the newer rows are in, so a signal it counts would come from the
        // stale reply.
        QSignalSpy changes(&state, &trades::TradeBookState::changed);
        gate->open();
        pump(500);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(state.listedTrades().first().idText, QStringLiteral("2"));
        QVERIFY(!state.listingLoading());
        QCOMPARE(failures, 0);
    }

    // A dispose while a load waits: its reply changes nothing and tells no one.
    void disposeMidLoad_data()
    {
        QTest::addColumn<QString>("load");
        QTest::newRow("listing") << "listing";
        QTest::newRow("coins") << "coins";
        QTest::newRow("prefill") << "prefill";
    }
    void disposeMidLoad()
    {
        QFETCH(QString, load);
        auto gate = std::make_shared<ResponseGate>();
        f->backend.on("GET", kBookTradesPath, gated(gate, oneTrade(3, "SOL/USDT")));
        f->backend.on("GET", kBookCoinsPath, gated(gate, R"([{"symbol":"SOL/USDT"}])"));
        trades::TradeBookState state(services());
        int failures = 0;
        int prefills = 0;
        // The prefill reads the trades listing, so it waits on the same path as the listing load.
        const QString path = load == QLatin1String("coins") ? kBookCoinsPath : kBookTradesPath;
        if (load == QLatin1String("listing"))
            ui::startDetached(&state, state.loadListing(QString(), QStringLiteral("all"), [&](const std::exception &) { ++failures; }),
                              "test: ");
        else if (load == QLatin1String("coins"))
            ui::startDetached(&state, state.loadTradeSymbols(), "test: ");
        else
            ui::startDetached(&state,
                              state.prefillFromLastTrade(QStringLiteral("SOL/USDT"), [&](const trades::LeveragePrefill &) { ++prefills; }),
                              "test: ");
        // The request must be out before the dispose; otherwise this would test a load that had
        // not been sent.
        QVERIFY(f->backend.waitForRequest(path, 1));
        state.dispose();
        QVERIFY(!state.isMounted());
        QSignalSpy changes(&state, &trades::TradeBookState::changed);
        gate->open();
        pump(500);
        QCOMPARE(changes.count(), 0);
        QVERIFY(state.listedTrades().isEmpty());
        QVERIFY(state.tradeSymbols().isEmpty());
        QCOMPARE(prefills, 0);
        QCOMPARE(failures, 0);
        // A load asked for after the dispose sends nothing.
        f->backend.clearRequests();
        ui::startDetached(&state, state.loadListing(QString(), QStringLiteral("all")), "test: ");
        ui::startDetached(&state, state.loadTradeSymbols(), "test: ");
        pump(200);
        QCOMPARE(f->backend.requests().size(), size_t(0));
    }

    // The form's price poll ends with the form (and with its state's dispose): no repeat is left
    // waiting and no further price request goes out.
    void pricePollStopsWhenScreenGoes_data()
    {
        QTest::addColumn<bool>("destroyForm");
        QTest::newRow("form destroyed") << true;
        QTest::newRow("state disposed") << false;
    }
    void pricePollStopsWhenScreenGoes()
    {
        QFETCH(bool, destroyForm);
        exchange->onJson("GET", kBookTickerPath, 200, R"({"symbol":"ETHUSDT","price":"3012.5"})");
        f->backend.onJson("GET", kBookCoinsPath, 200, R"([{"symbol":"ETH/USDT"}])");
        f->backend.onJson("GET", kBookTradesPath, 200, R"({"trades":[]})");
        // The QPointer turns null when the form is deleted, so the delete at the end does nothing
        // in the first row and frees the form in the second.
        QPointer<trades::SimulatedTradeForm> form = new trades::SimulatedTradeForm(services(), {});
        form->selectTradeSymbol(QStringLiteral("ETH/USDT"));
        QTRY_VERIFY(form->pricePoll().livePrice().has_value());
        // The first price has arrived and one repeat is queued, which gives the stop below
        // something to cancel.
        QCOMPARE(clock.pending(), 1);
        if (destroyForm) {
            delete form.data();
        } else {
            form->state().dispose();
            QVERIFY(!form->pricePoll().isRepeatPending());
        }
        QCOMPARE(clock.pending(), 0);
        // The clock is moved by 60000 and events are pumped, so a surviving repeat would get its
        // chance to fire and raise the request count above 1.
        clock.advance(60000);
        pump(300);
        QCOMPARE(exchange->countOf(kBookTickerPath), 1);
        delete form.data();
    }
};

QV_TEST_CLASS(TradeBookStateTest)
#include "trade_book_state_test.moc"
