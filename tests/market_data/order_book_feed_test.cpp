// The order-book depth feed: stream parsing, the update-id rules, and the feed's connection,
// snapshot and resynchronisation cycle against the fake exchange's REST and WebSocket servers.
#include "depth_test_rig.h"
#include "support/test_registry.h"

#include "market_data/fallback_ticker_cache.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace market;
using namespace testsupport;
using namespace depthtest;
using namespace std::chrono_literals;

namespace {

// Tests the depth feed from the inside out: message parsing, then the book and its update-id
// rules, then the whole feed over local REST and WebSocket connections. Expected levels are
// written as "price=quantity" text, which the helpers produce from parsed levels and from the
// book's sides. In the feed tests the order of events is the point: a held snapshot lets updates
// pile up first, and answering it starts the replay. Ids are chosen so that an update either spans
// the snapshot's id or leaves a gap, and connection and request counts show whether the feed
// loaded or reconnected more often than it should.
QString levelText(double price, double quantity)
{
    return QString::number(price, 'g', 10) + QLatin1Char('=') + QString::number(quantity, 'g', 10);
}

QString levelsText(const std::vector<DepthLevel> &levels)
{
    QStringList out;
    for (const auto &[p, q] : levels)
        out << levelText(p, q);
    return out.join(QLatin1Char(' '));
}

// Keeps the map's own order, which puts the best price first on both sides: bids run from high to
// low and asks from low to high. The expected texts rely on this.
template<typename Map>
QString sideText(const Map &side)
{
    QStringList out;
    for (const auto &[p, q] : side)
        out << levelText(p, q);
    return out.join(QLatin1Char(' '));
}

// Decodes the event before nesting it, so that data holds an object and not a string of JSON text.
QByteArray withEnvelope(const QByteArray &event)
{
    json::Object wrapper;
    wrapper["stream"] = "btcusdt@depth@100ms";
    wrapper["data"] = json::decode(event);
    return json::encode(wrapper);
}

QByteArray documentedUpdate() { return FakeExchange::sharedFixture("binance_ws_depth5.json"); }

// Numbers appear as levelText() prints them, with up to ten significant digits and no trailing
// zeros, so a quantity sent as 3.340 reads 3.34 here.
const char *const kDocumentedBids = "7403.89=0.002 7403.9=3.906 7404=1.428 7404.85=5.239 7405.43=2.562";
const char *const kDocumentedAsks = "7405.96=3.34 7406.63=4.525 7407.08=2.475 7407.15=4.8 7407.2=0.175";

} // namespace

// Apart from the parser and book tests, the slots run against local servers, so they wait with
// QTRY_VERIFY for results that need the event loop. Where a test must show that something does not
// happen, it pumps the loop for a fixed time and then counts.
class DepthFeedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { endpoints::clearTestOverrides(); }

    // For messages that are not depth updates the id and level columns are fillers;
    // parsesStreamMessages() returns before it compares them.
    void parsesStreamMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("final");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<QString>("bids");
        QTest::addColumn<QString>("asks");

        QTest::newRow("documented event") << documentedUpdate() << true << qint64(390497796) << qint64(390497878)
                                          << qint64(390497794) << QString(kDocumentedBids) << QString(kDocumentedAsks);
        QTest::newRow("combined-stream envelope") << withEnvelope(documentedUpdate()) << true << qint64(390497796)
                                                  << qint64(390497878) << qint64(390497794) << QString(kDocumentedBids)
                                                  << QString(kDocumentedAsks);
        // Missing U and u read as 0 but a missing pu reads as -1, which keeps "no predecessor
        // given" apart from a real id of 0.
        QTest::newRow("ids absent") << QByteArray("{\"e\":\"depthUpdate\",\"b\":[[\"1\",\"2\"]]}") << true << qint64(0)
                                    << qint64(0) << qint64(-1) << QString("1=2") << QString();
        QTest::newRow("ids as reals are truncated")
            << QByteArray("{\"e\":\"depthUpdate\",\"U\":10.9,\"u\":12.0,\"pu\":9.5}") << true << qint64(10) << qint64(12)
            << qint64(9) << QString() << QString();
        // An entry needs at least a price and a quantity, and anything after the second element is
        // ignored.
        QTest::newRow("short and non-list entries skipped")
            << QByteArray("{\"e\":\"depthUpdate\",\"b\":[[\"1\"],\"x\",5,[\"2\",\"3\",\"extra\"]],\"a\":[[]]}") << true
            << qint64(0) << qint64(0) << qint64(-1) << QString("2=3") << QString();
        // In an update an unreadable quantity counts as 0, which removes the level once applied.
        // Snapshots treat the same input differently and skip the entry, as snapshotLevels_data()
        // shows. Surrounding spaces and a plus sign are accepted.
        QTest::newRow("numbers, zero and unparsable quantities")
            << QByteArray("{\"e\":\"depthUpdate\",\"b\":[[100.5,2],[\"101\",\"0.000\"],[\"102\",\"abc\"],[\"103\",null]],"
                          "\"a\":[[\" 104.5 \",\"+1.5\"]]}")
            << true << qint64(0) << qint64(0) << qint64(-1) << QString("100.5=2 101=0 102=0 103=0") << QString("104.5=1.5");
        // An unreadable price is treated more strictly than an unreadable quantity: it takes the
        // good level 5=1 down with it, while the message still counts as parsed.
        QTest::newRow("unparsable price: no level kept")
            << QByteArray("{\"e\":\"depthUpdate\",\"a\":[[\"x\",\"1\"],[\"5\",\"1\"]]}") << true << qint64(0)
            << qint64(0) << qint64(-1) << QString() << QString();
        // Parsing falls back to the outer object, which is why U is 3.
        QTest::newRow("data that is not an object is no envelope")
            << QByteArray("{\"e\":\"depthUpdate\",\"data\":\"x\",\"U\":3}") << true << qint64(3) << qint64(0)
            << qint64(-1) << QString() << QString();
        QTest::newRow("another event") << QByteArray("{\"e\":\"aggTrade\",\"U\":1}") << false << qint64(0) << qint64(0)
                                       << qint64(0) << QString() << QString();
        QTest::newRow("no event type") << QByteArray("{\"U\":1,\"u\":2}") << false << qint64(0) << qint64(0)
                                       << qint64(0) << QString() << QString();
        // Once data is an object, its event type decides and the matching type outside it is
        // ignored.
        QTest::newRow("envelope of another event") << QByteArray("{\"e\":\"depthUpdate\",\"data\":{\"e\":\"kline\"}}")
                                                   << false << qint64(0) << qint64(0) << qint64(0) << QString()
                                                   << QString();
        QTest::newRow("not an object") << QByteArray("[1,2]") << false << qint64(0) << qint64(0) << qint64(0)
                                       << QString() << QString();
        // The accented letter takes two bytes and the currency sign three in UTF-8, while each is
        // one unit of the socket's text. Levels placed after them show that both forms of input
        // keep their position.
        QTest::newRow("a character beyond ASCII far in")
            << QByteArray("{\"e\":\"depthUpdate\",\"U\":5,\"u\":6,\"note\":\"caf\xC3\xA9 \xE2\x82\xAC\",\"b\":[[\"1\",\"2\"]]}")
            << true << qint64(5) << qint64(6) << qint64(-1) << QString("1=2") << QString();
    }
    void parsesStreamMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, parsed);
        const std::optional<DepthUpdate> update = parseDepthMessage(message);
        QCOMPARE(update.has_value(), parsed);
        // The socket's text reads the same as its bytes.
        const QString text = QString::fromUtf8(message);
        // The view does not own its characters, so text has to be a named variable that lives
        // through the call.
        const std::optional<DepthUpdate> fromText = parseDepthMessage(QStringView(text));
        QCOMPARE(fromText.has_value(), parsed);
        if (!parsed)
            return;
        QCOMPARE(fromText->firstUpdateId, update->firstUpdateId);
        QCOMPARE(fromText->finalUpdateId, update->finalUpdateId);
        QCOMPARE(fromText->previousFinalUpdateId, update->previousFinalUpdateId);
        QCOMPARE(levelsText(fromText->bids), levelsText(update->bids));
        QCOMPARE(levelsText(fromText->asks), levelsText(update->asks));
        QTEST(update->firstUpdateId, "first");
        QTEST(update->finalUpdateId, "final");
        QTEST(update->previousFinalUpdateId, "previous");
        QTEST(levelsText(update->bids), "bids");
        QTEST(levelsText(update->asks), "asks");
    }

    // Broken JSON throws, while valid JSON of another kind gives an empty result; the feed can
    // then report the first and quietly pass over the second. The cases include text after the
    // closing brace and a number with a leading zero, which JSON forbids, so a scan that stops as
    // soon as it has its fields would not be enough.
    void textThatIsNotJsonFailsToParse()
    {
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, parseDepthMessage("{\"e\":"));
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, parseDepthMessage(QStringView(u"{\"e\":")));
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, parseDepthMessage(QStringView(u"{\"e\":\"depthUpdate\"} x")));
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, parseDepthMessage(QStringView(u"{\"e\":\"depthUpdate\",\"U\":01}")));
    }

    // The one-pass scan of a message's text reads what the full parse of its JSON reads, on the
    // usual messages and on those it leaves to the full parse.
    void scanReadsAsTheFullParse_data()
    {
        QTest::addColumn<QString>("message");
        // Besides the fields that matter this carries several that do not, and a level with
        // quantity 0, which must come through as a level and not be dropped while parsing.
        QTest::newRow("usual") << QStringLiteral("{\"e\":\"depthUpdate\",\"E\":1571889248277,\"T\":1571889248276,\"s\":\"BTCUSDT\","
                                                 "\"ps\":\"BTCUSDT\",\"st\":1,\"U\":390497796,\"u\":390497878,\"pu\":390497794,"
                                                 "\"b\":[[\"7403.89\",\"0.002\"],[\"7403.90\",\"0\"]],\"a\":[[\"7405.96\",\"3.340\"]]}");
        QTest::newRow("spaces and a nested value")
            << QStringLiteral("{ \"e\" : \"depthUpdate\" , \"U\" : 5 , \"x\" : {\"y\":[1,2]} , \"b\" : [ [ \"1.5\" , \"2\" , 7 ] ] }");
        // The escape stands for the letter U, so the type equals depthUpdate once decoded.
        // Comparing the raw characters would reject the message.
        QTest::newRow("escaped event type") << QStringLiteral("{\"e\":\"depth\\u0055pdate\",\"U\":7,\"b\":[[\"1\",\"1\"]]}");
        QTest::newRow("text beyond ASCII") << QStringLiteral("{\"e\":\"depthUpdate\",\"s\":\"\u5E01\",\"U\":8}");
        // Truncation has to agree for a fraction, an exponent and a negative id: 12.7, 1e3 and -4.
        QTest::newRow("ids with a fraction") << QStringLiteral("{\"e\":\"depthUpdate\",\"U\":12.7,\"u\":1e3,\"pu\":-4}");
        // Which of the two values wins is not written down here; the scan just has to make the
        // same choice as the full parse, for an id and for a list.
        QTest::newRow("a key twice") << QStringLiteral("{\"e\":\"depthUpdate\",\"U\":1,\"U\":2,\"b\":[[\"1\",\"1\"]],\"b\":[]}");
        // Twenty digits are beyond a signed 64-bit integer, whose largest value has nineteen, so
        // digits cannot simply be added up in a qint64.
        QTest::newRow("an id too large") << QStringLiteral("{\"e\":\"depthUpdate\",\"U\":99999999999999999999}");
        // These are spellings where a hand-written number reader could differ from the full parse:
        // exponents, signs, a quantity with nineteen decimals, a price ending in a point, and a
        // price that is a boolean.
        QTest::newRow("numbers, signs and long decimals")
            << QStringLiteral("{\"e\":\"depthUpdate\",\"b\":[[100.25,2e1],[\"+3\",\"0.1234567890123456789\"],[\"-1\",\"1\"]],"
                              "\"a\":[[\"5.\",\"1\"],[\"1e2\",\"1\"],[true,\"1\"],[\"7\"]]}");
        QTest::newRow("combined stream") << QStringLiteral("{\"stream\":\"btcusdt@depth\",\"data\":{\"e\":\"depthUpdate\",\"U\":3,\"a\":[[\"2\",\"1\"]]}}");
        QTest::newRow("another event") << QStringLiteral("{\"e\":\"kline\",\"U\":3}");
        QTest::newRow("empty object") << QStringLiteral("{}");
        QTest::newRow("literals") << QStringLiteral("{\"m\":true,\"n\":null,\"f\":false,\"e\":\"depthUpdate\"}");
    }
    void scanReadsAsTheFullParse()
    {
        QFETCH(QString, message);
        // The full parse serves as the reference, so the rows need no expected values. Both
        // overloads, text and bytes, are held against it.
        const std::optional<DepthUpdate> full = parseDepthUpdate(json::decode(message.toUtf8()));
        for (const std::optional<DepthUpdate> &update : {parseDepthMessage(QStringView(message)), parseDepthMessage(message.toUtf8())}) {
            QCOMPARE(update.has_value(), full.has_value());
            if (!full)
                continue;
            QCOMPARE(update->firstUpdateId, full->firstUpdateId);
            QCOMPARE(update->finalUpdateId, full->finalUpdateId);
            QCOMPARE(update->previousFinalUpdateId, full->previousFinalUpdateId);
            // The malformed flag is compared too, because two updates with equally empty sides
            // could otherwise pass as the same.
            QCOMPARE(update->malformed, full->malformed);
            QCOMPARE(update->bids, full->bids);
            QCOMPARE(update->asks, full->asks);
        }
    }

    void snapshotLevels_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("bids");
        QTest::addColumn<QString>("asks");
        QTest::addColumn<qint64>("lastUpdateId");  // -1: none

        QTest::newRow("documented snapshot") << FakeExchange::sharedFixture("binance_fapi_v1_depth.json") << QString("4=431")
                                             << QString("4.000002=12") << qint64(1027024);
        // Entries with an unreadable, missing or null quantity are left out, here 1, 3 and 8. The
        // text starts with 6 because bids are listed from the highest price.
        QTest::newRow("skipped unless the quantity parses")
            << QByteArray("{\"lastUpdateId\":7,\"bids\":[[\"1\",\"abc\"],[\"3\"],[\"4\",\"5\"],[6,7],[8,null]]}")
            << QString("6=7 4=5") << QString() << qint64(7);
        // Entries apply in the order they are listed: 5 is stored and then removed by its second
        // entry, and removing 4, which was never there, does nothing.
        QTest::newRow("zero quantities remove")
            << QByteArray("{\"lastUpdateId\":7,\"asks\":[[\"5\",\"1\"],[\"5\",\"0\"],[\"4\",\"0\"],[\"3\",\"2\"]]}") << QString()
            << QString("3=2") << qint64(7);
        QTest::newRow("id truncated") << QByteArray("{\"lastUpdateId\":100.7}") << QString() << QString() << qint64(100);
        // The levels are taken even without an id, but the book then has no id that an update
        // could be checked against.
        QTest::newRow("no id") << QByteArray("{\"bids\":[[\"1\",\"1\"]]}") << QString("1=1") << QString() << qint64(-1);
    }
    void snapshotLevels()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, lastUpdateId);
        OrderBookLevels book;
        // Earlier levels never survive a snapshot.
        book.applyDepthSnapshot(json::decode(snapshotBody(1, {{9, 9}}, {{10, 1}})).as_object());
        // Brings the first snapshot into sync, so that the check below can tell a lost sync from
        // one that was never reached.
        book.applyDepthUpdate(depthUpdate(1, 2, 0));
        QVERIFY(book.synced());
        book.applyDepthSnapshot(json::decode(body).as_object());
        QTEST(sideText(book.bids()), "bids");
        QTEST(sideText(book.asks()), "asks");
        QCOMPARE(book.lastUpdateId().value_or(-1), lastUpdateId);
        QVERIFY(!book.synced());
        QCOMPARE(book.snapshotCount(), 2);
    }

    // There are two rules. Until the book is in sync, an update is stale if it ends before the
    // snapshot's id, applies if its range includes that id, and is a gap if it starts later. Once
    // in sync, only pu counts, and it must equal the last id applied.
    void updatesApplyInTheExchangesOrder_data()
    {
        QTest::addColumn<qint64>("snapshotId");  // -1: no snapshot
        QTest::addColumn<bool>("syncedAt110");   // (96, 105) and (106, 110, pu 105) applied first
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("final");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<DepthApplyResult>("result");
        QTest::addColumn<qint64>("lastAfter");
        QTest::addColumn<bool>("syncedAfter");

        using R = DepthApplyResult;
        QTest::newRow("no snapshot") << qint64(-1) << false << qint64(1) << qint64(2) << qint64(0) << R::waitingForSnapshot
                                     << qint64(-1) << false;
        QTest::newRow("older than the snapshot") << qint64(100) << false << qint64(90) << qint64(95) << qint64(89)
                                                 << R::stale << qint64(100) << false;
        // The range 90 to 100 includes the snapshot's id as its last one, so the update applies
        // and brings the book into sync although the last id stays at 100.
        QTest::newRow("ends at the snapshot") << qint64(100) << false << qint64(90) << qint64(100) << qint64(89)
                                              << R::applied << qint64(100) << true;
        // A pu of 7 fits nothing, yet the update applies: before the first match just the range 96
        // to 105 is looked at.
        QTest::newRow("spans the snapshot, pu not checked")
            << qint64(100) << false << qint64(96) << qint64(105) << qint64(7) << R::applied << qint64(105) << true;
        QTest::newRow("starts at the snapshot") << qint64(100) << false << qint64(100) << qint64(101) << qint64(99)
                                                << R::applied << qint64(101) << true;
        // Although pu equals the snapshot's id, this is a gap, because the range starts at 101 and
        // does not include 100. The feed tests use the same case to force a new snapshot.
        QTest::newRow("starts after the snapshot") << qint64(100) << false << qint64(101) << qint64(120) << qint64(100)
                                                   << R::gap << qint64(100) << false;
        QTest::newRow("continues the synced book") << qint64(100) << true << qint64(111) << qint64(115) << qint64(110)
                                                   << R::applied << qint64(115) << true;
        // The book keeps its last id and stays in sync after refusing the update. It does not
        // reset itself; dropping the levels is left to the feed.
        QTest::newRow("synced book, pu 111") << qint64(100) << true << qint64(112) << qint64(115) << qint64(111) << R::gap
                                             << qint64(110) << true;
        // A synced book does not call old updates stale: 95 is not 110, so this is a gap even
        // though the update ends at the last id applied.
        QTest::newRow("synced book, an older pu") << qint64(100) << true << qint64(100) << qint64(110) << qint64(95)
                                                  << R::gap << qint64(110) << true;
    }
    void updatesApplyInTheExchangesOrder()
    {
        QFETCH(qint64, snapshotId);
        QFETCH(bool, syncedAt110);
        QFETCH(qint64, first);
        QFETCH(qint64, final);
        QFETCH(qint64, previous);
        QFETCH(qint64, lastAfter);
        OrderBookLevels book;
        if (snapshotId >= 0)
            book.applyDepthSnapshot(json::decode(snapshotBody(snapshotId, {{10, 1}}, {{11, 1}})).as_object());
        if (syncedAt110) {
            QCOMPARE(book.applyDepthUpdate(depthUpdate(96, 105, 90)), DepthApplyResult::applied);
            QCOMPARE(book.applyDepthUpdate(depthUpdate(106, 110, 105)), DepthApplyResult::applied);
        }
        // The bid at 9 is a marker that is in neither the snapshot nor the two earlier updates, so
        // finding it proves that this update reached the levels.
        const DepthApplyResult result = book.applyDepthUpdate(depthUpdate(first, final, previous, {{9, 2}}));
        QTEST(result, "result");
        QCOMPARE(book.lastUpdateId().value_or(-1), lastAfter);
        QTEST(book.synced(), "syncedAfter");
        // Only an applied update touches the levels.
        QCOMPARE(book.bids().count(9.0), result == DepthApplyResult::applied ? size_t(1) : size_t(0));
    }

    void bestPricesAndMid()
    {
        OrderBookLevels book;
        QVERIFY(!book.midPrice());
        // The levels are listed out of order, so the best prices have to come from sorting and not
        // from the first entry. The mid is (100 + 101) / 2.
        book.applyDepthSnapshot(json::decode(snapshotBody(1, {{99, 1}, {100, 2}, {98, 1}}, {{103, 1}, {101, 3}})).as_object());
        QCOMPARE(book.bestBid(), std::optional<double>(100));
        QCOMPARE(book.bestAsk(), std::optional<double>(101));
        QCOMPARE(book.midPrice(), std::optional<double>(100.5));
        book.applyDepthSnapshot(json::decode(snapshotBody(1, {{99, 1}}, {})).as_object());
        QCOMPARE(book.bestBid(), std::optional<double>(99));
        QVERIFY(!book.bestAsk());
        QVERIFY(!book.midPrice());
    }

    // Long runs of random updates, with levels removed, stored again and pushed past the bound on
    // each side, leave the book as a plain map of the same levels would be; also a copy or a moved
    // book, whose updates must reach only its own levels.
    void longRunsMatchPlainMaps_data()
    {
        QTest::addColumn<QString>("use");
        QTest::newRow("the book itself") << "self";
        QTest::newRow("a copy, the original untouched") << "copy";
        QTest::newRow("an assigned copy") << "assign";
        QTest::newRow("a moved book") << "move";
    }
    void longRunsMatchPlainMaps()
    {
        QFETCH(QString, use);
        Levels bids, asks;
        // Each side starts with 1500 levels, below the bound of 2000, so trimming can begin only
        // after the updates have added more.
        for (int i = 0; i < 1500; ++i) {
            bids.append({5000.0 - i, 1.0 + i % 3});
            asks.append({5001.0 + i, 1.0 + i % 4});
        }
        OrderBookLevels original;
        QCOMPARE(original.applyDepthSnapshot(json::decode(snapshotBody(1, bids, asks)).as_object()),
                 DepthSnapshotResult::applied);
        // The models start from the book's own levels, so the comparison at the end covers what
        // the updates did and not how the snapshot was read.
        std::map<double, double, std::greater<double>> bidsModel(original.bids());
        std::map<double, double> asksModel(original.asks());
        const auto originalBids = bidsModel;
        // The other books are made before the first update. Whichever is chosen then runs alone,
        // and originalBids can show whether its updates leaked into the original.
        OrderBookLevels copied = original;
        OrderBookLevels assigned;
        assigned = original;
        OrderBookLevels moved = OrderBookLevels(original);
        OrderBookLevels &book = use == "copy" ? copied : use == "assign" ? assigned : use == "move" ? moved : original;

        std::uint32_t seed = 7;
        const auto next = [&seed] {
            // A fixed seed makes a failing run repeatable, and the unsigned arithmetic wraps by
            // definition. The lowest eight bits are dropped because in a generator of this kind
            // they repeat after short cycles, which would show in the small remainders taken
            // below.
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        qint64 last = 1;
        int trimmedBids = 0, trimmedAsks = 0;
        for (int k = 0; k < 4000; ++k) {
            Levels b, a;
            for (int n = 0; n < 3; ++n) {
                // Prices out to 3,000 levels deep: the far ones go past the bound of 2,000.
                const double q = next() % 3 == 0 ? 0.0 : double(1 + next() % 9);
                b.append({5000.0 - double(next() % 3000), q});
                // About a third of the quantities are zero on both sides, so levels are removed
                // and stored again throughout. Braced lists are evaluated from left to right,
                // which keeps the sequence of draws fixed.
                a.append({5001.0 + double(next() % 3000), double(next() % 3)});
            }
            // Starting at the last id and naming it as pu satisfies both rules: the first update
            // includes the snapshot's id, and the later ones continue a synced book.
            QCOMPARE(book.applyDepthUpdate(depthUpdate(last, last + 1, last, b, a)), DepthApplyResult::applied);
            last += 1;
            // The same price can come up twice in one update, so the model applies the entries in
            // order and lets the later one win, as the book must.
            for (const auto &[p, q] : b)
                q == 0 ? void(bidsModel.erase(p)) : void(bidsModel.insert_or_assign(p, q));
            for (const auto &[p, q] : a)
                q == 0 ? void(asksModel.erase(p)) : void(asksModel.insert_or_assign(p, q));
            // The model is cut once the whole update is in. Cutting after each level could throw
            // out a far level although a removal later in the same update would have made room for
            // it. The last element is the farthest from the mid on either side.
            for (; qsizetype(bidsModel.size()) > kMaxBookLevelsPerSide; ++trimmedBids)
                bidsModel.erase(std::prev(bidsModel.end()));
            for (; qsizetype(asksModel.size()) > kMaxBookLevelsPerSide; ++trimmedAsks)
                asksModel.erase(std::prev(asksModel.end()));
        }
        QVERIFY(book.bids() == bidsModel);
        QVERIFY(book.asks() == asksModel);
        // Guards the test itself: without any trimming on a side the comparison would say nothing
        // about the bound.
        QVERIFY(trimmedBids > 0 && trimmedAsks > 0);
        if (use == "copy" || use == "assign")
            QVERIFY(original.bids() == originalBids);
        // A snapshot after the run replaces every level, those found through the old ones too.
        book.applyDepthSnapshot(json::decode(snapshotBody(last, {{10, 1}, {9, 2}}, {{11, 1}})).as_object());
        // Removing 10 and changing 11 must act on the new levels, and removing 4000, a price
        // inside the range of the old book, must do nothing. What remains is 9 from the snapshot
        // and the added 8.
        QCOMPARE(book.applyDepthUpdate(depthUpdate(last, last + 1, last, {{10, 0}, {8, 1}, {4000, 0}}, {{11, 3}})),
                 DepthApplyResult::applied);
        QCOMPARE(sideText(book.bids()), QStringLiteral("9=2 8=1"));
        QCOMPARE(sideText(book.asks()), QStringLiteral("11=3"));
    }

    // An HTTP error ends in a MarketStateError that names the status, while a 200 reply with an
    // unusable body ends in a MarketFormatError without one.
    void snapshotRequestFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stateError");
        QTest::addColumn<QString>("message");
        QTest::newRow("server error") << 500 << QByteArray("{}") << true << QString("Binance depth 500");
        QTest::newRow("rate limited") << 429 << QByteArray("{}") << true << QString("Binance depth 429");
        QTest::newRow("array body") << 200 << QByteArray("[]") << false << QString("Binance depth");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << QString("Binance depth");
    }
    void snapshotRequestFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stateError);
        QFETCH(QString, message);
        DepthExchange exchange;
        QVERIFY(exchange.start());
        // The extra slashes check that the client still requests the plain depth path, the one the
        // reply below is registered for.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl() + "//");
        exchange.onJson("GET", kDepthPath, status, body);
        const OrderBookDepthClient client;
        QString caught;
        bool caughtStateError = false;
        try {
            run(client.fetchDepthSnapshot(QStringLiteral("eth/usdt")));
        } catch (const MarketStateError &e) {
            caughtStateError = true;
            caught = QString::fromUtf8(e.what());
        } catch (const MarketFormatError &e) {
            // An exception of a third kind would leave the test and fail it, and if nothing is
            // thrown, caught stays empty and differs from the expected message.
            caught = QString::fromUtf8(e.what());
        }
        QCOMPARE(caught, message);
        QCOMPARE(caughtStateError, stateError);
        // One request means that the client does not retry by itself, not even after a 429.
        QCOMPARE(exchange.snapshotRequests(), 1);
        // The pair is passed as eth/usdt and has to arrive without the slash and in capitals.
        QCOMPARE(exchange.snapshotQueries().constFirst().query(), QStringLiteral("symbol=ETHUSDT&limit=1000"));
    }

    void syncSequenceOverTheStream()
    {
        FeedRig rig;
        QVERIFY(rig.start(QStringLiteral("btc/usdt")));
        OrderBookLiquidityFeed &feed = *rig.feed;
        QList<LiquidityFeedState> seen;
        // Connected before the start, so that the change to connecting is recorded as well.
        connect(&feed, &OrderBookLiquidityFeed::changed, this, [&] { seen << feed.state(); });
        rig.exchange.holdSnapshots(1);

        feed.startLiquidityFeed(true);
        QCOMPARE(feed.state(), LiquidityFeedState::connecting);
        QVERIFY(rig.exchange.waitForClients(1));
        // Passing true selects the 100 ms stream. The stream's name needs the symbol in lower
        // case, the REST query below in upper case.
        QCOMPARE(rig.exchange.connectionUrls().constFirst().path(), QStringLiteral("/public/ws/btcusdt@depth@100ms"));
        QVERIFY(rig.exchange.waitForSnapshotRequests(1));
        QCOMPARE(rig.exchange.snapshotQueries().constFirst().query(), QStringLiteral("symbol=BTCUSDT&limit=1000"));

        // Arrives before the snapshot: waits in the buffer, in arrival order.
        rig.exchange.sendToAll(updateMessage(90, 95, 89, {{50, 1}}));
        rig.exchange.sendToAll("{\"e\":");  // not JSON: reported, the stream goes on
        rig.exchange.sendToAll("{\"e\":\"kline\",\"U\":1}");
        json::Object second = updateEvent(96, 105, 95, {{99, 2}}, {});
        // The zero for 101 has to remove the best ask of the snapshot that arrives later, so it
        // shows the buffered updates being replayed on top of the snapshot.
        second["a"] = json::decode("[[\"101\",\"0.000\"]]");
        rig.exchange.sendToAll(json::encode(second));
        json::Object third = updateEvent(106, 110, 105, {}, {{104, 7}});
        third["b"] = json::decode("[[\"98\",\"abc\"]]");
        rig.exchange.sendToAll(withEnvelope(json::encode(third)));
        // Five messages were sent but three are waiting: the broken text and the kline event never
        // enter the buffer.
        QTRY_VERIFY(feed.pendingUpdateCount() == 3);
        QCOMPARE(feed.state(), LiquidityFeedState::connecting);

        // Replay starts from id 100: the update ending at 95 is stale, 96 to 105 includes 100, and
        // 106 to 110 follows with pu 105. This leaves the book at 110 and empties the buffer.
        rig.exchange.answerHeld(0, FakeResponse::json(200, snapshotBody(100, {{99.5, 1}, {98, 4}}, {{101, 3}, {102, 5}, {103, 1}})));
        QTRY_VERIFY(feed.state() == LiquidityFeedState::live);
        QCOMPARE(feed.book().lastUpdateId(), std::optional<qint64>(110));
        QVERIFY(feed.book().synced());
        QCOMPARE(feed.pendingUpdateCount(), qsizetype(0));
        QCOMPARE(sideText(feed.book().bids()), QStringLiteral("99.5=1 99=2"));  // 50 was stale, 98 counted as 0
        QCOMPARE(sideText(feed.book().asks()), QStringLiteral("102=5 103=1 104=7"));
        // With 101 removed the best ask is 102, so the mid is (99.5 + 102) / 2 = 100.75.
        QCOMPARE(feed.book().midPrice(), std::optional<double>(100.75));
        QCOMPARE(seen, (QList<LiquidityFeedState>{LiquidityFeedState::connecting, LiquidityFeedState::live}));
        QCOMPARE(rig.exchange.snapshotRequests(), 1);

        // Live updates go straight to the book.
        rig.exchange.sendToAll(updateMessage(111, 112, 110, {{99.5, 0}}));
        QTRY_VERIFY(feed.book().lastUpdateId() == 112);
        QCOMPARE(feed.book().bestBid(), std::optional<double>(99));
        // The applied update raised no further signal, because the state was live before and after
        // it.
        QCOMPARE(seen.size(), 2);
    }

    void gapsResetTheBookAndLoadTheNextSnapshot()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        rig.exchange.holdSnapshots(1);
        feed.startLiquidityFeed(false);
        QVERIFY(rig.exchange.waitForClients(1));
        QCOMPARE(rig.exchange.connectionUrls().constFirst().path(), QStringLiteral("/public/ws/btcusdt@depth@500ms"));
        QVERIFY(rig.exchange.waitForSnapshotRequests(1));
        // This update stays in the buffer across both snapshots. It starts at 101, too late for
        // snapshot 100, but its range up to 120 includes 110, the id of the second one.
        rig.exchange.sendToAll(updateMessage(101, 120, 100, {{10, 1}}, {{11, 1}}));
        QTRY_VERIFY(feed.pendingUpdateCount() == 1);

        // The first update after snapshot 100 starts at 101: the snapshot is older than the stream,
        // so exactly one new snapshot is asked for after the back-off's first delay.
        rig.serveSnapshot(110, {{9, 1}}, {{12, 1}});
        // What the feed says as it starts to catch up (the 40 ms wait may be over by the next poll).
        std::optional<std::optional<std::chrono::milliseconds>> firstDelay;
        // Starts at -1, a value no real count can have, so a handler that never ran would fail the
        // check on it.
        int requestsWhileWaiting = -1;
        const QMetaObject::Connection watch = connect(&feed, &OrderBookLiquidityFeed::changed, this, [&] {
            if (feed.catchingUp() && !firstDelay) {
                firstDelay = feed.pendingResyncDelay();
                requestsWhileWaiting = rig.exchange.snapshotRequests();
            }
        });
        // Answering the held request is what uncovers the gap, so the watcher has to be connected
        // by then.
        rig.exchange.answerHeld(0, FakeResponse::json(200, snapshotBody(100, {{9, 1}}, {{12, 1}})));
        QTRY_VERIFY(firstDelay.has_value());
        // The handler refers to local variables of this test and is not needed for the rest of it.
        disconnect(watch);
        QCOMPARE(*firstDelay, std::optional<std::chrono::milliseconds>(40ms));
        QCOMPARE(requestsWhileWaiting, 1);
        QTRY_VERIFY(feed.state() == LiquidityFeedState::live);
        QVERIFY(!feed.catchingUp());
        QCOMPARE(feed.book().lastUpdateId(), std::optional<qint64>(120));
        // Both snapshots went into the book: the first was taken over before the waiting update
        // showed that it was too old.
        QCOMPARE(feed.book().snapshotCount(), 2);
        QCOMPARE(rig.exchange.snapshotRequests(), 2);

        // A gap on a synced book: the book is dropped at once, the load waits only for the next turn.
        QSignalSpy changed(&feed, &OrderBookLiquidityFeed::changed);
        rig.serveSnapshot(123, {{9, 1}}, {{12, 1}});
        // The book stands at 120 and the update names 121 as its predecessor, so one is missing.
        // The update is kept for the replay: 122 to 125 includes the new snapshot's id 123, which
        // brings the book to 125 with the bid at 8.
        feed.onDepthUpdate(depthUpdate(122, 125, 121, {{8, 1}}));
        QVERIFY(!feed.book().lastUpdateId());
        QVERIFY(feed.book().bids().empty());
        QCOMPARE(feed.pendingUpdateCount(), qsizetype(1));
        // The load has not begun while this call is still on the stack, unlike after the first
        // gap, where the back-off delay had to pass.
        QVERIFY(!feed.snapshotLoadRunning());
        QCOMPARE(feed.state(), LiquidityFeedState::live);
        QTRY_VERIFY(feed.book().lastUpdateId() == 125);
        QCOMPARE(sideText(feed.book().bids()), QStringLiteral("9=1 8=1"));
        QCOMPARE(rig.exchange.snapshotRequests(), 3);
        // Time for a surplus request to show, since the counter alone cannot tell that none is on
        // its way.
        pump(100);
        QCOMPARE(rig.exchange.snapshotRequests(), 3);
        QCOMPARE(changed.count(), 0);  // the state read live throughout
    }

    void stopDropsTheLateSnapshot_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("stopped") << false;
        QTest::newRow("stopped and restarted") << true;
    }
    // A reply to a request made before the stop can still arrive later. It must not touch the
    // stopped feed, nor replace the book of a feed that has been started again.
    void stopDropsTheLateSnapshot()
    {
        QFETCH(bool, restart);
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        rig.exchange.holdSnapshots(1);
        // Only the first request is held, so this snapshot answers the one made after a restart.
        // Its id of 200 can be told from the 100 of the late reply.
        rig.serveSnapshot(200, {{100, 1}}, {{101, 1}});
        feed.startLiquidityFeed(false);
        QVERIFY(rig.exchange.waitForClients(1));
        QVERIFY(rig.exchange.waitForSnapshotRequests(1));

        QSignalSpy changed(&feed, &OrderBookLiquidityFeed::changed);
        feed.stopLiquidityFeed();
        // Stopping sets the state to idle without a signal, since the caller asked for it.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(feed.state(), LiquidityFeedState::idle);
        QVERIFY(!feed.hasStream());
        // Waits until the server has seen the old connection go; otherwise the wait for one client
        // after the restart could be met by the old one.
        QTRY_VERIFY(rig.exchange.clients().isEmpty());

        if (restart) {
            feed.startLiquidityFeed(false);
            QTRY_VERIFY(feed.book().lastUpdateId() == 200);
            QVERIFY(rig.exchange.waitForClients(1));
            // The range 190 to 210 includes 200, and the pu of 0 does not matter for the first
            // update after a snapshot.
            rig.exchange.sendToAll(updateMessage(190, 210, 0));
            QTRY_VERIFY(feed.state() == LiquidityFeedState::live);
        }
        rig.exchange.answerHeld(0, FakeResponse::json(200, snapshotBody(100, {{90, 9}}, {{95, 1}})));
        if (restart) {
            pump(200);  // time for the late reply to arrive and be dropped
            QCOMPARE(feed.state(), LiquidityFeedState::live);
            QCOMPARE(feed.book().lastUpdateId(), std::optional<qint64>(210));
            // The count of 1 is the restarted feed's own snapshot. Had the late one been taken
            // over, it would be 2 and the best bid 90.
            QCOMPARE(feed.book().snapshotCount(), 1);
            QCOMPARE(sideText(feed.book().bids()), QStringLiteral("100=1"));
        } else {
            // Here the end of the old load tells that the reply has arrived, so no fixed wait is
            // needed.
            QTRY_VERIFY(!feed.snapshotLoadRunning());
            QCOMPARE(feed.state(), LiquidityFeedState::idle);
            QCOMPARE(feed.book().snapshotCount(), 0);
            QVERIFY(feed.book().bids().empty());
            QCOMPARE(rig.exchange.connectionCount(), 1);
            QCOMPARE(changed.count(), 0);
        }
    }

    void fullBufferDropsUpdatesAndTheGapResynchronises()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        rig.exchange.holdSnapshots(1);
        feed.startLiquidityFeed(false);
        QVERIFY(rig.exchange.waitForClients(1));
        QVERIFY(rig.exchange.waitForSnapshotRequests(1));
        // Consecutive updates of ten ids each: (101, 110, pu 100), (111, 120, pu 110), ...
        const auto nth = [](qint64 k) { return depthUpdate(101 + 10 * k, 110 + 10 * k, 100 + 10 * k, {{1000.0 + k, 1}}); };
        // The bound is inclusive, so one update more than the buffer holds is offered. The newest
        // is the one that gets dropped, and the oldest stay, which the replay needs to join on to
        // the snapshot.
        for (qint64 k = 0; k <= OrderBookLiquidityFeed::kMaxPendingUpdates; ++k)
            feed.onDepthUpdate(nth(k));
        QCOMPARE(feed.pendingUpdateCount(), OrderBookLiquidityFeed::kMaxPendingUpdates);

        // Id 105 lies inside the first update's 101 to 110, so the replay joins there and the kept
        // updates follow each other without a gap.
        rig.exchange.answerHeld(0, FakeResponse::json(200, snapshotBody(105, {{1, 1}}, {{5000, 1}})));
        QTRY_VERIFY(feed.state() == LiquidityFeedState::live);
        // The last update kept is number 1999, counted from 0, and ends at 110 + 19990 = 20100.
        QCOMPARE(feed.book().lastUpdateId(), std::optional<qint64>(110 + 10 * 1999));
        // 2,001 levels: the one farthest from the mid (the snapshot's 1) went.
        QCOMPARE(qsizetype(feed.book().bids().size()), kMaxBookLevelsPerSide);
        QCOMPARE(feed.book().bids().count(1.0), size_t(0));
        QCOMPARE(rig.exchange.snapshotRequests(), 1);

        // The dropped 2001st leaves the next update without its predecessor.
        rig.serveSnapshot(110 + 10 * 2001 - 5, {{1, 1}}, {{5000, 1}});
        // Update 2001 names 20110 as its predecessor while the book stands at 20100, since number
        // 2000 was dropped. It covers 20111 to 20120 and so includes the new snapshot's 20115.
        rig.exchange.sendToAll(updateMessage(101 + 10 * 2001, 110 + 10 * 2001, 100 + 10 * 2001, {{2, 1}}));
        QTRY_VERIFY(feed.book().lastUpdateId() == 110 + 10 * 2001);
        QCOMPARE(rig.exchange.snapshotRequests(), 2);
        // None of the 2000 earlier bids is left: the book was rebuilt from the snapshot and the
        // one waiting update.
        QCOMPARE(sideText(feed.book().bids()), QStringLiteral("2=1 1=1"));
    }

    void failedSnapshotReconnectsAfterTheBackoffDelay()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        QList<LiquidityFeedState> seen;
        // The reconnect is armed right after the error is reported, as the feed says: the 40 ms
        // timer may well have fired by the time a polling check looks.
        std::optional<std::chrono::milliseconds> delayAtError;
        // Starts as true, so the check below passes only if the handler ran and found the stream
        // gone.
        bool streamAtError = true;
        connect(&feed, &OrderBookLiquidityFeed::changed, this, [&] { seen << feed.state(); });
        connect(&feed, &OrderBookLiquidityFeed::reconnectArmed, this, [&](std::chrono::milliseconds delay) {
            // Later reconnects raise the same signal, so just the first one in the error state is
            // recorded.
            if (feed.state() == LiquidityFeedState::error && !delayAtError) {
                delayAtError = delay;
                streamAtError = feed.hasStream();
            }
        });
        rig.exchange.holdSnapshots(1);
        rig.serveSnapshot(100, {{10, 1}}, {{11, 1}});
        feed.startLiquidityFeed(false);
        QVERIFY(rig.exchange.waitForClients(1));
        QVERIFY(rig.exchange.waitForSnapshotRequests(1));

        rig.exchange.answerHeld(0, FakeResponse::json(500, "{}"));
        QTRY_VERIFY(delayAtError.has_value());
        // 50 ms initial delay, jitter source at 0: 20 % below.
        QCOMPARE(delayAtError, std::optional<std::chrono::milliseconds>(40ms));
        QVERIFY(!streamAtError);

        // These conditions can come true in any order, so they are awaited together. The book's id
        // shows that the second snapshot has been taken over before the update is sent.
        QTRY_VERIFY(rig.exchange.connectionCount() == 2 && rig.exchange.clients().size() == 1 && feed.book().lastUpdateId() == 100);
        QCOMPARE(rig.exchange.snapshotRequests(), 2);
        QCOMPARE(feed.state(), LiquidityFeedState::error);  // a reconnect leaves the state alone
        rig.exchange.sendToAll(updateMessage(100, 101, 99));
        QTRY_VERIFY(feed.state() == LiquidityFeedState::live);
        QCOMPARE(seen, (QList<LiquidityFeedState>{LiquidityFeedState::connecting, LiquidityFeedState::error,
                                                  LiquidityFeedState::live}));

        // The completed snapshot counted as a connection: once it has lasted 30 s, the next
        // loss starts again from the first delay.
        QCOMPARE(feed.backoff().attempts(), 1);
        rig.nowMs += 31000;
        rig.exchange.abortAll();
        QTRY_VERIFY(rig.exchange.connectionCount() == 3 && rig.exchange.clients().size() == 1);
        QCOMPARE(feed.backoff().attempts(), 1);
    }

    void lostStreamReconnectsOnceWithAFreshSnapshot_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("closed by the server") << false;
        QTest::newRow("dropped without handshake") << true;
    }
    // A loss can be noticed in more than one way, for instance as a close and as an error.
    // Whichever comes first, the feed must reconnect once and load one new snapshot, and an
    // orderly close must end the same as a broken connection.
    void lostStreamReconnectsOnceWithAFreshSnapshot()
    {
        QFETCH(bool, abort);
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        rig.serveSnapshot(100, {{10, 1}}, {{11, 1}});
        QVERIFY(rig.goLive());
        // Created after the feed went live, so it counts just what the loss and the reconnect
        // raise.
        QSignalSpy changed(&feed, &OrderBookLiquidityFeed::changed);
        if (abort)
            rig.exchange.abortAll();
        else
            rig.exchange.closeAll();
        QTRY_VERIFY(rig.exchange.connectionCount() == 2 && rig.exchange.clients().size() == 1 && rig.exchange.snapshotRequests() == 2 && feed.book().lastUpdateId() == 100);
        pump(300);  // well past the second delay (80 ms): a second reconnect would show by now
        QCOMPARE(rig.exchange.connectionCount(), 2);
        QCOMPARE(rig.exchange.snapshotRequests(), 2);
        // A second reconnect for the same loss would have used up another delay and left 2 here.
        QCOMPARE(feed.backoff().attempts(), 1);
        QVERIFY(!feed.book().synced());  // rebuilt from the new snapshot, waiting for its first update
        QCOMPARE(feed.state(), LiquidityFeedState::live);
        // Listeners are not told of a short interruption: the state reads live from the loss
        // through to the rebuilt book.
        QCOMPARE(changed.count(), 0);
    }

    void oneSnapshotLoadPerConnection()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        OrderBookLiquidityFeed &feed = *rig.feed;
        rig.exchange.holdSnapshots(1);
        feed.startLiquidityFeed(false);
        QVERIFY(rig.exchange.waitForClients(1));
        QVERIFY(rig.exchange.waitForSnapshotRequests(1));

        // The stream drops while the snapshot is outstanding: the reconnect reopens the
        // stream but does not ask for a second snapshot of the same connection.
        rig.exchange.abortAll();
        QTRY_VERIFY(rig.exchange.connectionCount() == 2 && rig.exchange.clients().size() == 1);
        // Time for an unwanted second request to reach the server before it is counted.
        pump(50);
        QCOMPARE(rig.exchange.snapshotRequests(), 1);
        QVERIFY(feed.snapshotLoadRunning());

        rig.exchange.answerHeld(0, FakeResponse::json(200, snapshotBody(100, {{10, 1}}, {{11, 1}})));
        QTRY_VERIFY(feed.book().lastUpdateId() == 100);
        QVERIFY(!feed.snapshotLoadRunning());
        // The range 99 to 101 includes 100, so the snapshot requested under the first connection
        // still serves the stream of the second.
        rig.exchange.sendToAll(updateMessage(99, 101, 98));
        QTRY_VERIFY(feed.state() == LiquidityFeedState::live);
        QCOMPARE(rig.exchange.snapshotRequests(), 1);
    }

    // Three feeds cover the cases: two with subscribers and different speed choices, and one that
    // has no subscriber and was never started.
    void pauseStopsSubscribedFeedsAndResumeRestartsThemAtTheirSpeed()
    {
        FeedRig rig;
        QVERIFY(rig.start());
        rig.serveSnapshot(100, {{10, 1}}, {{11, 1}});
        OrderBookLiquidityFeed &btc = *rig.feed;
        const std::unique_ptr<OrderBookLiquidityFeed> eth = rig.makeFeed(QStringLiteral("ETH"));
        const std::unique_ptr<OrderBookLiquidityFeed> sol = rig.makeFeed(QStringLiteral("SOL"));
        btc.setSubscriberCount(1);
        eth->setSubscriberCount(2);
        btc.startLiquidityFeed(false);
        eth->startLiquidityFeed(true);
        QVERIFY(rig.exchange.waitForClients(2));
        // The second value is the speed wanted on resume, deliberately unlike the one each feed
        // was started with: btc began at 500 ms and is to come back fast, eth began at 100 ms and
        // names no choice.
        const QList<LiquidityFeedChoice> feeds{{&btc, true}, {eth.get(), std::nullopt}, {sol.get(), true}};

        LiquidityFeedLifecycle lifecycle;
        // Losing focus alone is no reason to stop; the streams stay open until the state is hidden
        // or paused.
        lifecycle.onLiquidityLifecycle(LiquidityLifecycleState::inactive, feeds);
        QVERIFY(!lifecycle.isPaused());
        QVERIFY(btc.hasStream() && eth->hasStream());

        lifecycle.onLiquidityLifecycle(LiquidityLifecycleState::hidden, feeds);
        QVERIFY(lifecycle.isPaused());
        QCOMPARE(btc.state(), LiquidityFeedState::idle);
        QCOMPARE(eth->state(), LiquidityFeedState::idle);
        QVERIFY(!btc.hasStream() && !eth->hasStream());
        // Waits for the server to see both connections go, so that the later wait for two clients
        // cannot be met by the old ones.
        QTRY_VERIFY(rig.exchange.clients().isEmpty());
        const quint64 btcGeneration = btc.generation();
        lifecycle.onLiquidityLifecycle(LiquidityLifecycleState::paused, feeds);
        // An unchanged generation shows that a second pausing state does not stop the feeds all
        // over again.
        QCOMPARE(btc.generation(), btcGeneration);

        lifecycle.onLiquidityLifecycle(LiquidityLifecycleState::resumed, feeds);
        QVERIFY(!lifecycle.isPaused());
        QCOMPARE(btc.state(), LiquidityFeedState::connecting);
        QCOMPARE(eth->state(), LiquidityFeedState::connecting);
        QCOMPARE(sol->state(), LiquidityFeedState::idle);  // no subscriber
        QVERIFY(rig.exchange.waitForClients(2));
        // Skips the two connections made before the pause. The paths are compared as a set because
        // the two feeds may reconnect in either order.
        const QList<QUrl> urls = rig.exchange.connectionUrls().mid(2);
        QSet<QString> paths;
        for (const QUrl &url : urls)
            paths << url.path();
        // The speed comes from the choice and not from how the feed ran before: true gives 100 ms,
        // and no choice gives 500 ms even for eth, which had been on the fast stream.
        QCOMPARE(paths, (QSet<QString>{"/public/ws/btcusdt@depth@100ms", "/public/ws/ethusdt@depth@500ms"}));
        // Two connections before the pause and two after it; the feed without subscribers opened
        // none.
        QCOMPARE(rig.exchange.connectionCount(), 4);
    }
};

QV_TEST_CLASS(DepthFeedTest)
#include "order_book_feed_test.moc"
