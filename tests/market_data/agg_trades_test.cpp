// Aggregate trades: the message parser, the shared request gate, REST pages, the history walk
// and the live socket, against the fake exchange's REST and WebSocket servers.
#include "market_data/agg_trade_tape.h"
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/endpoints.h"
#include "core/json.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/agg_trades_client.h"

#include <QSignalSpy>
#include <QTest>

using namespace market;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Milliseconds since the epoch. The rig's clock starts here and the tests write trade times and
// gate deadlines as offsets from it, so a test moves time by assigning a new offset.
constexpr qint64 kT0 = 1700000000000;

QByteArray socketFixture() { return FakeExchange::sharedFixture("binance_ws_aggTrade.json"); }

// The documented socket message with some members replaced (a null value removes the member).
QByteArray socketMessage(const json::Object &changes)
{
    json::Value v = json::decode(socketFixture());
    for (const auto &change : changes) {
        // Null is the marker for removal here, so this helper cannot produce a member whose value
        // is JSON null.
        if (change.value().is_null())
            v.as_object().erase(change.key());
        else
            v.as_object()[change.key()] = change.value();
    }
    return json::encode(v);
}

// The first item of the documented REST list with some members replaced. Unlike socketMessage, a
// null change is stored as a JSON null and the member stays, which is how unusableReplies builds
// an item without a usable id.
QByteArray restItem(const json::Object &changes)
{
    json::Value v = json::decode(FakeExchange::sharedFixture("binance_fapi_v1_aggTrades.json")).as_array().at(0);
    for (const auto &change : changes)
        v.as_object()[change.key()] = change.value();
    return json::encode(v);
}

// Wraps a message the way a combined stream does, with the payload under "data". The message is
// decoded first so that it nests as an object and not as a quoted text.
QByteArray enveloped(const QByteArray &message)
{
    json::Object wrapper;
    wrapper["stream"] = "btcusdt@aggTrade";
    wrapper["data"] = json::decode(message);
    return json::encode(wrapper);
}

// Everything a client test needs, with a clock that moves only when the test changes nowMs. The
// gate's callback captures this and reads nowMs on each call, so a rig must stay where it was
// built and not be copied. Tests create their clients after the rig, so the clients are destroyed
// first, while the gate and the exchange still exist.
struct TradesRig {
    FakeExchange exchange;
    qint64 nowMs = kT0;
    AggTradeRequestGate gate{[this] { return nowMs; }};
    AggTradeTape tape;

    // Has to succeed before a client makes requests: it points REST and stream traffic at the fake
    // exchange. The addresses are asked for only after the exchange has started, and a failed
    // start leaves the overrides untouched.
    bool start()
    {
        if (!exchange.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        return true;
    }
    // The idle timeout defaults to 90 s, far longer than these tests run, so a quiet socket is
    // replaced only where a test passes a shorter one.
    static AggTradesClient::Options options(std::chrono::milliseconds idle = 90s)
    {
        AggTradesClient::Options o;
        // The constant 0.5 stands in for a random source and makes the delays repeatable. The 200
        // ms ceiling is what the pump(400) calls below rely on: raise it and they no longer
        // outlast a pending reconnect.
        o.backoff = ReconnectBackoff(50ms, 200ms, [] { return 0.5; });
        o.idleTimeout = idle;
        o.requestTimeout = 2s;
        return o;
    }
    // The overrides live outside the rig. Clearing them here also covers a test that a failed
    // QVERIFY leaves early, so the next test does not inherit a dead address.
    ~TradesRig() { endpoints::clearTestOverrides(); }
};

// Runs one page request to its end. An empty optional stands for a refusal by the gate or the
// symbol check as well as for a failed reply; tests tell these apart by counting the requests that
// reached the exchange.
std::optional<AggTradeList> fetchPage(AggTradesClient &client, const QString &symbol,
                                      std::optional<qint64> fromId = std::nullopt)
{
    return run(client.fetchAggTradesPage(symbol, fromId));
}

} // namespace

// Qt Test runs a slot once per row of the _data slot with the same name. Tests that talk to the
// exchange build their own rig, so request counts, back-off and connections do not carry over
// between rows.
class AggTradesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Most rows change one thing in the documented message and expect its other values back
    // unchanged. Where parsed is false the remaining columns are placeholders that the test does
    // not compare.
    void parseAggTrade_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("requireEventType");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<qint64>("id");  // -1: none
        QTest::addColumn<qint64>("timeMs");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("takerBuy");

        const QByteArray fixture = socketFixture();
        // The documented message has m set, meaning the buyer was the maker, so the taker sold and
        // takerBuy is false. The rows on m below turn that around.
        QTest::newRow("documented socket message") << fixture << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << false;
        QTest::newRow("combined-stream envelope") << enveloped(fixture) << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << false;
        // The event name matters only when requireEventType is set: this message is refused here
        // and accepted in the next row, which differs in that flag alone.
        QTest::newRow("another event on the socket") << socketMessage({{"e", "trade"}}) << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("another event in a REST list") << socketMessage({{"e", "trade"}}) << false << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << false;
        QTest::newRow("documented REST item") << restItem({}) << false << true << qint64(26129) << qint64(1498793709153) << 0.01633102 << 4.70443515 << false;
        QTest::newRow("REST item on the socket") << restItem({}) << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("m false is a taker buy") << socketMessage({{"m", false}}) << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << true;
        // Only a JSON true counts as buyer-is-maker. A missing m, or the text "true", therefore
        // gives a taker buy.
        QTest::newRow("no m is a taker buy") << socketMessage({{"m", nullptr}}) << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << true;
        QTest::newRow("m as text is not true") << socketMessage({{"m", "true"}}) << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << true;
        // E is a fallback for a missing T only, hence 123456789 instead of 123456785. A T that is
        // present but is text fails the whole message even though E is still there, as the row "T
        // as text" shows.
        QTest::newRow("no T takes E") << socketMessage({{"T", nullptr}}) << true << true << qint64(5933014) << qint64(123456789) << 0.001 << 100.0 << false;
        // The fraction is cut off and not rounded: 1700000000123.9 gives ...123, where rounding
        // would give ...124.
        QTest::newRow("fractional T keeps its integer part") << socketMessage({{"T", 1700000000123.9}}) << true << true << qint64(5933014) << qint64(1700000000123) << 0.001 << 100.0 << false;
        QTest::newRow("T as text") << socketMessage({{"T", "123456785"}}) << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("no time at all") << socketMessage({{"T", nullptr}, {"E", nullptr}}) << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        // Price and quantity may come as JSON numbers or as text, and spaces around the text are
        // ignored. The rows after this one show that zero, negative, non-numeric and boolean
        // values make the trade unusable.
        QTest::newRow("numeric price and padded quantity") << socketMessage({{"p", 25000}, {"q", " 0.5 "}}) << true << true << qint64(5933014) << qint64(123456785) << 25000.0 << 0.5 << false;
        QTest::newRow("price 0") << socketMessage({{"p", "0"}}) << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("negative quantity") << socketMessage({{"q", "-1"}}) << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("price not a number") << socketMessage({{"p", "abc"}}) << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("price true") << socketMessage({{"p", true}}) << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        // The id is optional, so a trade with an unusable id still parses, just without one. Here
        // -1 is a real expectation: the test maps a missing id to it.
        QTest::newRow("id as text is no id") << socketMessage({{"a", "5933014"}}) << true << true << qint64(-1) << qint64(123456785) << 0.001 << 100.0 << false;
        // Only an object under "data" is treated as an envelope. With any other kind of value,
        // such as this text or the array further down, the trade is read from the outer object.
        QTest::newRow("data that is not an object") << socketMessage({{"data", "x"}}) << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << false;
        QTest::newRow("members of nested objects are not read") << socketMessage({{"x", json::Object{{"p", "0"}, {"T", "x"}}}}) << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << false;
        QTest::newRow("escaped text") << QByteArray(fixture).replace("\"0.001\"", "\"0.00\\u0031\"") << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << false;
        QTest::newRow("data that is an array") << socketMessage({{"data", json::Array{1, 2}}}) << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << false;
        // The first "data" holds a complete trade, but the later 1 replaces it and is not an
        // object. The outer object is read instead, and it has the right event name but no price,
        // quantity or time.
        QTest::newRow("the last data member counts") << QByteArray("{\"data\":" + fixture + ",\"data\":1,\"e\":\"aggTrade\"}") << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("a repeated member: the last counts") << QByteArray(fixture).replace("{", "{\"p\":\"7\",") << true << true << qint64(5933014) << qint64(123456785) << 0.001 << 100.0 << false;
        QTest::newRow("not JSON") << QByteArray("{\"e\":\"aggTrade\",") << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("an array") << QByteArray("[1,2]") << false << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        QTest::newRow("empty") << QByteArray() << false << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
        // The byte 0xff cannot occur in UTF-8. The message has an event name, price, quantity and
        // time, so this byte is the only reason for it to be refused.
        QTest::newRow("bytes that are not UTF-8") << QByteArray("{\"e\":\"aggTrade\",\"s\":\"\xff\",\"p\":\"1\",\"q\":\"1\",\"T\":1}") << true << false << qint64(-1) << qint64(0) << 0.0 << 0.0 << false;
    }
    void parseAggTrade()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, requireEventType);
        QFETCH(bool, parsed);
        // The market:: qualifier is needed: inside this class the plain name finds the test slot
        // and not the parser.
        const std::optional<AggTrade> fromBytes = market::parseAggTrade(message, requireEventType);
        QCOMPARE(fromBytes.has_value(), parsed);
        // The same object as an item of a REST page reads alike (without the event check).
        const std::optional<AggTrade> loose = market::parseAggTrade(message, false);
        const std::optional<AggTradeList> page = market::parseAggTradesPage("[" + message + "]");
        // A page drops an item it cannot use, so it holds one trade exactly when the single parse
        // succeeds. The empty message becomes "[]", a valid page with no trades, which agrees with
        // a failed single parse.
        QCOMPARE(page && page->size() == 1, loose.has_value());
        if (loose) {
            QCOMPARE(page->constFirst().id, loose->id);
            QCOMPARE(page->constFirst().timeMs, loose->timeMs);
            QCOMPARE(page->constFirst().price, loose->price);
            QCOMPARE(page->constFirst().quantity, loose->quantity);
            QCOMPARE(page->constFirst().takerBuy, loose->takerBuy);
        }
        // QString::fromUtf8 swaps the invalid byte for a replacement character, so the text would
        // be valid again and could parse. That row can be checked only as bytes.
        if (!QByteArray(QTest::currentDataTag()).contains("UTF-8")) {
            const std::optional<AggTrade> fromText = market::parseAggTrade(QString::fromUtf8(message), requireEventType);
            QCOMPARE(fromText.has_value(), parsed);
        }
        // Without a trade there is nothing to compare, and reading through the empty optional
        // below would be undefined.
        if (!parsed)
            return;
        QFETCH(qint64, id);
        QFETCH(qint64, timeMs);
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(bool, takerBuy);
        QCOMPARE(fromBytes->id.value_or(-1), id);
        QCOMPARE(fromBytes->timeMs, timeMs);
        QCOMPARE(fromBytes->price, price);
        QCOMPARE(fromBytes->quantity, quantity);
        QCOMPARE(fromBytes->takerBuy, takerBuy);
    }

    // Request times are offsets from kT0 in milliseconds and have to ascend, since the test sets
    // the clock to each of them in turn. allowed holds one answer per request.
    void gateRules_data()
    {
        QTest::addColumn<qint64>("usedWeight");  // -1: none reported
        QTest::addColumn<QList<qint64>>("requestTimes");
        QTest::addColumn<QList<bool>>("allowed");

        QList<qint64> fifteen;
        QList<bool> fifteenAllowed;
        // Fills the plain limit with 15 requests, one second apart from 0 to 14000.
        for (int i = 0; i < 15; ++i) {
            fifteen << i * 1000;
            fifteenAllowed << true;
        }
        // At 59999 the request made at 0 still counts, so the 16th is refused. At 60000 it is
        // exactly 60 s old and no longer counts, which frees one place.
        QTest::newRow("the 16th within 60 s is refused") << qint64(-1) << (QList<qint64>(fifteen) << 59999 << 60000)
                                                         << (QList<bool>(fifteenAllowed) << false << true);
        // If the refusals at 20000 and 30000 were counted, the request at 60000 would fail too. It
        // takes the place freed by the request at 0; at 60001 the next oldest, from 1000, still
        // counts, so the gate is full again.
        QTest::newRow("a refusal is not counted") << qint64(-1) << (QList<qint64>(fifteen) << 20000 << 30000 << 60000 << 60001)
                                                  << (QList<bool>(fifteenAllowed) << false << false << true << false);
        // From a used weight of 1800 on, one request per 60 s is let through, with the same edge:
        // 59999 is too early and 60000 is not. At 1799 the limit of 15 still holds.
        QTest::newRow("weight 1800: one a minute") << qint64(1800) << QList<qint64>{0, 1, 59999, 60000, 60001}
                                                   << QList<bool>{true, false, false, true, false};
        QTest::newRow("weight 1799: the plain limit") << qint64(1799) << QList<qint64>{0, 1, 2}
                                                      << QList<bool>{true, true, true};
    }
    void gateRules()
    {
        QFETCH(qint64, usedWeight);
        QFETCH(QList<qint64>, requestTimes);
        QFETCH(QList<bool>, allowed);
        qint64 now = kT0;
        // The gate reads now through the reference, so assigning it before each tryAcquire is what
        // makes time pass.
        AggTradeRequestGate gate([&now] { return now; });
        if (usedWeight >= 0)
            gate.setUsedWeight(usedWeight);
        QList<bool> got;
        for (qint64 t : requestTimes) {
            now = kT0 + t;
            got << gate.tryAcquire();
        }
        QCOMPARE(got, allowed);
    }

    void pageRequests()
    {
        TradesRig rig;
        QVERIFY(rig.start());
        // One full page of 1000 trades, 10 ms apart. The last one comes 999 steps after the first,
        // at kT0 + 9990.
        rig.tape.addRange(5001, 6000, kT0, 10);
        rig.tape.serve(rig.exchange);
        AggTradesClient client(rig.gate, TradesRig::options());

        // Without a fromId the client asks for the newest trade only, so one trade comes back from
        // a tape of 1000. The symbol is normalised on the way: "eth/usdt" becomes ETHUSDT and
        // "BTC" becomes BTCUSDT.
        const auto newest = fetchPage(client, "eth/usdt");
        QVERIFY(newest);
        QCOMPARE(newest->size(), 1);
        QCOMPARE(newest->constFirst().id, std::optional<qint64>(6000));
        const auto page = fetchPage(client, "BTC", 5001);
        QVERIFY(page);
        QCOMPARE(page->size(), 1000);
        QCOMPARE(page->constFirst().id, std::optional<qint64>(5001));
        QCOMPARE(page->constLast().timeMs, kT0 + 9990);

        const QList<RecordedRequest> requests = rig.exchange.requestsTo("/fapi/v1/aggTrades");
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].query.toString(), QStringLiteral("symbol=ETHUSDT&limit=1"));
        QCOMPARE(requests[1].query.toString(), QStringLiteral("symbol=BTCUSDT&limit=1000&fromId=5001"));

        // A symbol with a character that would break the query is refused before anything is sent,
        // so the request count stays at 2.
        QVERIFY(!fetchPage(client, "BTC&X"));
        QCOMPARE(rig.exchange.countOf("/fapi/v1/aggTrades"), 2);
    }

    void unusableReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("ids");  // empty with failed set: nothing
        QTest::addColumn<bool>("failed");

        // Five entries: ids 3 and 2 are good, id 1 is dropped for its zero price and 17 for not
        // being an object. The trade with a null id is kept and sorts ahead of those with ids,
        // which gives -1, 2, 3.
        const QByteArray unsorted = "[" + restItem({{"a", 3}}) + "," + restItem({{"a", 1}, {"p", "0"}}) + ","
            + restItem({{"a", 2}}) + "," + restItem({{"a", nullptr}}) + ",17]";
        QTest::newRow("sorted by id, bad items dropped") << 200 << unsorted << QList<qint64>{-1, 2, 3} << false;
        // An empty list is a successful answer with no trades, unlike the rows below, where the
        // optional itself is empty.
        QTest::newRow("empty list") << 200 << QByteArray("[]") << QList<qint64>{} << false;
        QTest::newRow("an object") << 200 << QByteArray("{\"code\":-1121}") << QList<qint64>{} << true;
        QTest::newRow("cut-off body") << 200 << QByteArray("[{\"a\":1,") << QList<qint64>{} << true;
        // The body would be a valid empty page, so the status alone has to make this fail.
        QTest::newRow("server error") << 500 << QByteArray("[]") << QList<qint64>{} << true;
        QTest::newRow("bad request") << 400 << QByteArray("{\"code\":-1121}") << QList<qint64>{} << true;
    }
    void unusableReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, failed);
        TradesRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", "/fapi/v1/aggTrades", status, body);
        AggTradesClient client(rig.gate, TradesRig::options());
        const auto page = fetchPage(client, "BTC", 1);
        QCOMPARE(!page.has_value(), failed);
        if (failed)
            return;
        QList<qint64> got;
        for (const AggTrade &t : *page)
            got << t.id.value_or(-1);
        QCOMPARE(got, ids);
    }

    void silentServerGivesNothing()
    {
        TradesRig rig;
        QVERIFY(rig.start());
        rig.exchange.on("GET", "/fapi/v1/aggTrades", FakeResponse::never());
        AggTradesClient::Options options = TradesRig::options();
        // Shortened from 2 s to keep the test quick. The server never answers, so this timeout is
        // the only thing that ends the request.
        options.requestTimeout = 200ms;
        AggTradesClient client(rig.gate, options);
        QVERIFY(!fetchPage(client, "BTC"));
    }

    void usedWeightHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("weight");  // -1: none
        QTest::addColumn<bool>("nextAllowedAtOnce");
        QTest::newRow("1800 allows one a minute") << QByteArray("1800") << qint64(1800) << false;
        QTest::newRow("padded 12") << QByteArray(" 12 ") << qint64(12) << true;
        QTest::newRow("not a number") << QByteArray("many") << qint64(-1) << true;
        QTest::newRow("missing") << QByteArray() << qint64(-1) << true;
    }
    // The first reply carries the header and the gate must remember its weight. The second
    // request, 59999 ms later, passes under the plain limit but not under weight 1800; one more
    // millisecond makes the first request 60 s old and lets it through in both cases.
    void usedWeightHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, weight);
        QFETCH(bool, nextAllowedAtOnce);
        TradesRig rig;
        QVERIFY(rig.start());
        FakeResponse reply = FakeResponse::json(200, AggTradeTape::body({TapeTrade{7, kT0}}));
        if (!header.isEmpty())
            reply.headers.append({"X-MBX-USED-WEIGHT-1M", header});
        rig.exchange.on("GET", "/fapi/v1/aggTrades", reply);
        AggTradesClient client(rig.gate, TradesRig::options());
        QVERIFY(fetchPage(client, "BTC"));
        QCOMPARE(rig.gate.usedWeight().value_or(-1), weight);
        rig.nowMs += 59999;
        QCOMPARE(fetchPage(client, "BTC").has_value(), nextAllowedAtOnce);
        // The count shows that a refused fetch never reached the exchange, so it failed at the
        // gate and not on a bad reply.
        QCOMPARE(rig.exchange.countOf("/fapi/v1/aggTrades"), nextAllowedAtOnce ? 2 : 1);
        rig.nowMs += 1;
        QVERIFY(fetchPage(client, "BTC"));
    }

    // Retry-After is read in seconds. If it is missing or not a number, the status decides: 60 s
    // for 429 and 300 s for 418.
    void rateLimitClosesTheGateForEverySymbol_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<qint64>("closedForMs");
        QTest::newRow("429, retry-after 30") << 429 << QByteArray("30") << qint64(30000);
        QTest::newRow("429 without retry-after") << 429 << QByteArray() << qint64(60000);
        QTest::newRow("418 without retry-after") << 418 << QByteArray() << qint64(300000);
        QTest::newRow("429, retry-after not a number") << 429 << QByteArray("soon") << qint64(60000);
    }
    void rateLimitClosesTheGateForEverySymbol()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(qint64, closedForMs);
        TradesRig rig;
        QVERIFY(rig.start());
        FakeResponse limited = FakeResponse::json(status, "{\"code\":-1003}");
        if (!retryAfter.isEmpty())
            limited.headers.append({"Retry-After", retryAfter});
        // The first request gets the rate-limit reply and the next one a good page. A request that
        // slipped through the closed gate would use up the good page and show in the count.
        rig.exchange.onSequence("GET", "/fapi/v1/aggTrades",
                                {limited, FakeResponse::json(200, AggTradeTape::body({TapeTrade{7, kT0}}))});
        // Two clients share one gate, so a limit hit by one must also hold back the other,
        // whatever symbol it asks for.
        AggTradesClient btc(rig.gate, TradesRig::options());
        AggTradesClient eth(rig.gate, TradesRig::options());

        QVERIFY(!fetchPage(btc, "BTC"));
        QCOMPARE(rig.gate.backoffUntil(), std::optional<qint64>(kT0 + closedForMs));
        // One millisecond before the deadline both a page request and a history walk are still
        // refused, and the count stays at 1. At the deadline itself the gate is open again.
        rig.nowMs = kT0 + closedForMs - 1;
        QVERIFY(!fetchPage(eth, "ETH"));
        QVERIFY(!run(btc.fetchRecentAggTrades("BTC", std::nullopt, rig.nowMs, rig.nowMs - 900000)));
        QCOMPARE(rig.exchange.countOf("/fapi/v1/aggTrades"), 1);

        rig.nowMs = kT0 + closedForMs;
        const auto page = fetchPage(eth, "ETH");
        QVERIFY(page);
        QCOMPARE(page->size(), 1);
        QCOMPARE(rig.exchange.requestsTo("/fapi/v1/aggTrades").constLast().query.queryItemValue("symbol"),
                 QStringLiteral("ETHUSDT"));
    }

    // Trade i happens at kT0 + i × 100 ms and the window starts at trade 1000. In fromIds, "-" is
    // the opening request for the newest trade; the pages that follow hold up to 1000 trades each.
    void historyWalk_data()
    {
        QTest::addColumn<qint64>("lastKnownId");    // -1: none
        QTest::addColumn<qint64>("newestId");       // 0: the exchange has no trades
        QTest::addColumn<qint64>("failingFromId");  // -1: every page answers
        QTest::addColumn<QStringList>("fromIds");
        QTest::addColumn<qint64>("firstId");        // -1: empty result, -2: nothing
        QTest::addColumn<qint64>("lastId");
        QTest::addColumn<qint64>("incompleteFromId");  // -1: complete, 0: from nowMs

        QTest::newRow("continues after the last known id") << qint64(5000) << qint64(5600) << qint64(-1)
                                                           << QStringList{"-", "5001"} << qint64(5001) << qint64(5600) << qint64(-1);
        // From the newest id 2500 the walk steps back by 1000: the page from 1500 brings 1500 to
        // 2499 and the page from 500 brings 500 to 1499. Trades 500 to 999 lie before the window
        // and are cut, which leaves 1000 to 2500.
        QTest::newRow("walks back to the window's start") << qint64(-1) << qint64(2500) << qint64(-1)
                                                          << QStringList{"-", "1500", "500"} << qint64(1000) << qint64(2500) << qint64(-1);
        // The page from 500 fails, so the walk stops and keeps what it has. The result starts at
        // trade 1500, and incompleteFrom reports that trade's time.
        QTest::newRow("a failing second page") << qint64(-1) << qint64(2500) << qint64(500)
                                               << QStringList{"-", "1500", "500"} << qint64(1500) << qint64(2500) << qint64(1500);
        // Only the trade from the opening request is left, so 2500 is both ends of the result and
        // the point from which it is complete.
        QTest::newRow("a failing first page") << qint64(-1) << qint64(2500) << qint64(1500)
                                              << QStringList{"-", "1500"} << qint64(2500) << qint64(2500) << qint64(2500);
        // No trades is still a successful walk: an empty list, and nothing marked as incomplete.
        QTest::newRow("the exchange has no trades") << qint64(-1) << qint64(0) << qint64(-1)
                                                    << QStringList{"-"} << qint64(-1) << qint64(-1) << qint64(-1);
    }
    void historyWalk()
    {
        QFETCH(qint64, lastKnownId);
        QFETCH(qint64, newestId);
        QFETCH(qint64, failingFromId);
        QFETCH(QStringList, fromIds);
        QFETCH(qint64, firstId);
        QFETCH(qint64, lastId);
        QFETCH(qint64, incompleteFromId);
        TradesRig rig;
        QVERIFY(rig.start());
        // Trade i happens at kT0 + i × 100 ms; the window starts at trade 1000.
        const auto timeOf = [](qint64 id) { return kT0 + id * 100; };
        if (newestId > 0)
            rig.tape.addRange(1, newestId, timeOf(1), 100);
        if (failingFromId >= 0)
            rig.tape.failingFromIds << failingFromId;
        rig.tape.serve(rig.exchange);
        AggTradesClient client(rig.gate, TradesRig::options());

        // One second after the newest trade. This is the walk's own idea of now; the gate keeps
        // using the rig's clock, which stays at kT0, and the few requests of a walk stay below its
        // limit.
        const qint64 nowMs = timeOf(newestId) + 1000;
        const auto result = run(client.fetchRecentAggTrades("BTC", lastKnownId >= 0 ? std::optional<qint64>(lastKnownId) : std::nullopt,
                                                            nowMs, timeOf(1000)));
        QCOMPARE(requestedFromIds(rig.exchange), fromIds);
        QVERIFY(result);
        if (firstId == -1) {
            QVERIFY(result->isEmpty());
        } else {
            QCOMPARE(result->constFirst().id, std::optional<qint64>(firstId));
            QCOMPARE(result->constLast().id, std::optional<qint64>(lastId));
            // Pages that overlapped or left a gap would change the count: ids 1000 to 2500 must
            // give exactly 1501 trades.
            QCOMPARE(result->size(), lastId - firstId + 1);
            QVERIFY(std::is_sorted(result->cbegin(), result->cend(),
                                   [](const AggTrade &a, const AggTrade &b) { return a.timeMs < b.timeMs; }));
        }
        if (incompleteFromId == -1)
            QCOMPARE(client.incompleteFrom(), std::nullopt);
        else
            QCOMPARE(client.incompleteFrom(), std::optional<qint64>(timeOf(incompleteFromId)));
    }

    // If the opening request fails there is no id to walk back from. The result is then nothing at
    // all, not an empty or partial list, and so incompleteFrom stays unset.
    void walkWithoutTheNewestTradeGivesNothing()
    {
        TradesRig rig;
        QVERIFY(rig.start());
        rig.exchange.onJson("GET", "/fapi/v1/aggTrades", 503, "{}");
        AggTradesClient client(rig.gate, TradesRig::options());
        QVERIFY(!run(client.fetchRecentAggTrades("BTC", std::nullopt, kT0, kT0 - 900000)));
        QCOMPARE(client.incompleteFrom(), std::nullopt);
    }

    void liveTradesFromTheSocket()
    {
        TradesRig rig;
        QVERIFY(rig.start());
        AggTradesClient client(rig.gate, TradesRig::options());
        QSignalSpy trades(&client, &AggTradesClient::tradeReceived);
        client.connectAggTradeStream("btc/usdt");
        // The exchange seeing the connection and the client being ready are separate events, so
        // the test waits for both before it sends.
        QVERIFY(rig.exchange.waitForClients(1));
        run(client.ready());
        QCOMPARE(rig.exchange.connectionUrls().constLast().path(), QStringLiteral("/market/ws/btcusdt@aggTrade"));

        // The first two messages must be ignored. They go out ahead of the good ones on the same
        // socket, which keeps order, so by the time the third trade arrives a wrongly accepted one
        // would already show in the ids.
        rig.exchange.sendToAll(socketMessage({{"e", "trade"}}));
        rig.exchange.sendToAll("not json");
        rig.exchange.sendToAll(socketFixture());
        // The last two trades cover the other ways in: a combined-stream envelope and a binary
        // frame instead of a text one.
        rig.exchange.sendToAll(enveloped(socketMessage({{"a", 5933015}})));
        rig.exchange.clients().constFirst()->sendBinaryMessage(socketMessage({{"a", 5933016}}));
        QTRY_VERIFY(trades.count() == 3);
        QList<qint64> ids;
        for (const QList<QVariant> &args : trades)
            ids << args.at(0).value<AggTrade>().id.value_or(-1);
        QCOMPARE(ids, (QList<qint64>{5933014, 5933015, 5933016}));

        // Connecting for another symbol replaces the socket: the generation goes up, the exchange
        // sees a second connection, and only one client remains because the old one is closed.
        const quint64 generation = client.generation();
        client.connectAggTradeStream("ETH");
        QVERIFY(client.generation() > generation);
        QTRY_VERIFY(rig.exchange.connectionCount() == 2 && rig.exchange.clients().size() == 1);
        QCOMPARE(rig.exchange.connectionUrls().constLast().path(), QStringLiteral("/market/ws/ethusdt@aggTrade"));

        client.disconnectAggTradeStream();
        QVERIFY(!client.hasSocket());
        QTRY_VERIFY(rig.exchange.clients().isEmpty());
        pump(400);  // twice the longest back-off: nothing reconnects
        QCOMPARE(rig.exchange.connectionCount(), 2);
        QVERIFY(!client.reconnectPending());
    }

    void lostSocketIsHandledOnce_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("closed by the server") << false;
        QTest::newRow("dropped without handshake") << true;
    }
    void lostSocketIsHandledOnce()
    {
        QFETCH(bool, abort);
        TradesRig rig;
        QVERIFY(rig.start());
        AggTradesClient client(rig.gate, TradesRig::options());
        QSignalSpy errors(&client, &AggTradesClient::streamFailed);
        QSignalSpy trades(&client, &AggTradesClient::tradeReceived);
        client.connectAggTradeStream("BTC");
        QVERIFY(rig.exchange.waitForClients(1));
        if (abort)
            rig.exchange.abortAll();
        else
            rig.exchange.closeAll();
        // A drop without handshake can reach the client both as an error and as a disconnect. If
        // each started a reconnect, the 400 ms wait, twice the longest delay, would bring a third
        // connection or a second attempt.
        QTRY_VERIFY(rig.exchange.connectionCount() == 2 && rig.exchange.clients().size() == 1);
        pump(400);
        QCOMPARE(rig.exchange.connectionCount(), 2);
        QCOMPARE(client.backoff().attempts(), 1);
        QCOMPARE(errors.count(), abort ? 1 : 0);  // an orderly close is no error

        rig.exchange.sendToAll(socketFixture());  // the new socket delivers
        QTRY_VERIFY(trades.count() == 1);
    }

    // The idle timeout is 400 ms here and the exchange sends nothing at first, so the client has
    // to give up the open socket and connect again.
    void silentSocketIsReplaced()
    {
        TradesRig rig;
        QVERIFY(rig.start());
        AggTradesClient client(rig.gate, TradesRig::options(400ms));
        client.connectAggTradeStream("BTC");
        QVERIFY(rig.exchange.waitForClients(1));
        QTRY_VERIFY(rig.exchange.connectionCount() == 2);
        QCOMPARE(client.backoff().attempts(), 1);  // the reopening waited a back-off delay

        // Messages keep the new socket: nothing reopens while they flow.
        QVERIFY(rig.exchange.waitForClients(1));
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { rig.exchange.sendToAll(socketFixture()); });
        // A message every 50 ms is well inside the 400 ms timeout, and 1200 ms is three timeouts
        // long. A client that did not restart its timer on each message would reconnect during the
        // wait.
        ticker.start(50);
        pump(1200);
        ticker.stop();
        QCOMPARE(rig.exchange.connectionCount(), 2);
        // With the ticker stopped the socket is silent again, so the replacement socket must be
        // watched just like the first.
        QTRY_VERIFY(rig.exchange.connectionCount() == 3);
    }

    void socketThatCannotOpen()
    {
        TradesRig rig;
        QVERIFY(rig.start());
        // Has to follow rig.start(), which sets the stream address itself, and come before the
        // client connects. Nothing normally listens on port 1 of the local machine, so opening
        // fails quickly.
        endpoints::setTestOverride(endpoints::Service::FuturesStream, QStringLiteral("ws://127.0.0.1:1"));
        AggTradesClient client(rig.gate, TradesRig::options());
        QSignalSpy errors(&client, &AggTradesClient::streamFailed);
        client.connectAggTradeStream("BTC");
        bool failed = false;
        // A failed opening must end the wait on ready() with an exception; otherwise a caller
        // would wait on a socket that never opens.
        try {
            run(client.ready());
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QTRY_VERIFY(errors.count() >= 2);  // every failed opening is reported, and it keeps trying
        QVERIFY(client.backoff().attempts() >= 2);
    }
};

// The moc include after this line has to stay: a Q_OBJECT class defined in a .cpp file gets its
// meta-object code from there.
QV_TEST_CLASS(AggTradesTest)
#include "agg_trades_test.moc"
