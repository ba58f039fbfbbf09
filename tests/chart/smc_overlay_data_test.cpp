// The SMC overlay's data on the chart's candles: the time-to-candle search, a setup's times and
// prices resolved (numbers and texts, absent and bad values), the end of its lines, the setups
// read only for the chart they were asked for, and the open times computed once per candle list.
#include "chart_state_rig.h"

#include "support/test_registry.h"

#include "chart/model/smc_overlay_data.h"
#include "chart/state/price_chart_state.h"

#include <QTest>

using namespace chart;
using namespace charttest;

namespace {

// Checks how setups given as times and prices become positions on a list of candles. The tests of
// placing write a setup as JSON text, decode it and compare the result with the candles of kTimes,
// so they need neither a server nor a chart. The last test instead starts a chart state against a
// fake backend and asks it for setups by symbol and timeframe. The open times ascend in steps of
// 1000, so an expected index can be worked out by hand: 2500 falls in candle 1 and 3100 in candle
// 2.
const std::vector<qint64> kTimes{1000, 2000, 3000, 4000, 5000};

// Also decodes whole overlay replies, not just single setups. The text has to be a JSON object at
// its top level, because the decoded value is taken as one directly.
json::Object setupOf(const char *text)
{
    return json::decode(QByteArray(text)).as_object();
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs each test with the slot of the
// same name plus _data, running the test once per row. Renaming one of a pair without the other
// leaves the test without its rows.
class SmcOverlayDataTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timeToCandle_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("index");  // -1: absent
        // A time belongs to the last candle that opened at or before it: 2999 is still candle 1,
        // while 3000 is already candle 2. Before 1000 there is no such candle.
        QTest::newRow("before the first") << qint64(999) << -1;
        QTest::newRow("the first") << qint64(1000) << 0;
        QTest::newRow("inside a candle") << qint64(2999) << 1;
        QTest::newRow("an open time") << qint64(3000) << 2;
        QTest::newRow("the last") << qint64(5000) << 4;
        // The last candle has no end, since the list holds open times only; any later time lands
        // on index 4.
        QTest::newRow("after the last") << qint64(99999) << 4;
    }
    void timeToCandle()
    {
        QFETCH(qint64, time);
        QFETCH(int, index);
        const std::optional<int> found = candleIndexAtTime(kTimes, time);
        QCOMPARE(found.value_or(-1), index);
        // No time and no candles both give an empty result rather than index 0, which would be a
        // real candle.
        QVERIFY(!candleIndexAtTime(kTimes, std::nullopt));
        QVERIFY(!candleIndexAtTime({}, time));
        QCOMPARE(candleIndexAtTime({7}, qint64(7)).value_or(-1), 0);
    }

    // The overlay reply's reader: setups that are not objects are skipped, a list that is not one
    // reads as none; the tag is what the load asked for.
    void overlayReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("setups");
        QTest::addColumn<bool>("firstLong");
        QTest::newRow("no setups") << QByteArray("{}") << 0 << false;
        QTest::newRow("setups not a list") << QByteArray(R"({"setups":{"direction":"LONG"}})") << 0 << false;
        QTest::newRow("entries not objects") << QByteArray(R"({"setups":[null,1,{"direction":"LONG"}]})") << 1 << true;
        // The direction is compared exactly, so a lower-case "long" still yields a setup, but one
        // that is not long.
        QTest::newRow("long only in capitals") << QByteArray(R"({"setups":[{"direction":"long"}]})") << 1 << false;
    }
    void overlayReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, setups);
        QFETCH(bool, firstLong);
        const SmcOverlay read = readSmcOverlayReply(setupOf(reply.constData()), QStringLiteral("BTC/USDT|1h"));
        QCOMPARE(read.forTag, QStringLiteral("BTC/USDT|1h"));
        QCOMPARE(int(read.setups.size()), setups);
        // The first two rows yield no setup, and front() on an empty vector is undefined; their
        // firstLong value is never looked at.
        if (!read.setups.empty()) {
            QCOMPARE(read.setups.front().isLong, firstLong);
            // None of the rows gives a status, so this pins the default a setup gets without one.
            QCOMPARE(read.setups.front().status, QStringLiteral("PENDING"));
        }
    }

    void placing_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("status");
        const char *levels = "\"limit\": 100, \"stop\": 95, \"target\": 110";
        // Takes the body by value because replace() changes the string in place. LEVELS stands for
        // three valid prices, so that a row which uses it can fail only on its times.
        auto row = [&](const char *name, QString body, bool placed, int signal, int end, const char *status) {
            QTest::newRow(name) << ("{" + body.replace(QStringLiteral("LEVELS"), QString::fromLatin1(levels)) + "}").toUtf8()
                                << placed << signal << end << QString::fromLatin1(status);
        };
        // The signal at 500 precedes the first open time and so has no candle, which drops the
        // whole setup. The zeros and the empty text of such rows are fillers that are not
        // compared.
        row("before the first candle", QStringLiteral("\"signal_time_ms\": 500, LEVELS"), false, 0, 0, "");
        // Signal and exit may share a candle: 9000 and 9500 both resolve to the last one, index 4.
        row("after the last candle", QStringLiteral("\"signal_time_ms\": 9000, \"exit_time_ms\": 9500, LEVELS"), true, 4, 4, "PENDING");
        row("no exit runs to the last", QStringLiteral("\"signal_time_ms\": 2000, \"status\": \"OPEN\", LEVELS"), true, 1, 4, "OPEN");
        // The expiry at 3100 falls in the candle opened at 3000, so the lines end at index 2
        // although there is no exit time.
        row("expired ends at its expiry", QStringLiteral("\"signal_time_ms\": 1000, \"status\": \"EXPIRED\", \"expires_time_ms\": 3100, LEVELS"),
            true, 0, 2, "EXPIRED");
        // The same expiry with another status is ignored, and with no exit time the lines run on
        // to index 4.
        row("expiry only when expired", QStringLiteral("\"signal_time_ms\": 1000, \"status\": \"TP\", \"expires_time_ms\": 3100, LEVELS"),
            true, 0, 4, "TP");
        // Times and prices may come as JSON strings: "2000" resolves to candle 1 and "4000" to
        // candle 3.
        row("texts as numbers", QStringLiteral("\"signal_time_ms\": \"2000\", \"exit_time_ms\": \"4000\", \"limit\": \"100.5\", \"stop\": \"95\", \"target\": 110"),
            true, 1, 3, "PENDING");
        // A price that does not parse counts as missing rather than as 0, and without all three
        // levels the setup is not placed.
        row("a bad text", QStringLiteral("\"signal_time_ms\": 2000, \"limit\": \"abc\", \"stop\": 95, \"target\": 110"), false, 0, 0, "");
        row("no target", QStringLiteral("\"signal_time_ms\": 2000, \"limit\": 100, \"stop\": 95"), false, 0, 0, "");
        // The text is refused as a whole; cutting it to 2000 would have placed the setup on candle
        // 1.
        row("a fractional time text", QStringLiteral("\"signal_time_ms\": \"2000.5\", LEVELS"), false, 0, 0, "");
    }
    void placing()
    {
        QFETCH(QByteArray, setup);
        QFETCH(bool, placed);
        QFETCH(int, signal);
        QFETCH(int, end);
        QFETCH(QString, status);
        const std::optional<SmcPlacedSetup> p = placeSmcSetup(json::decode(setup).as_object(), kTimes);
        QCOMPARE(p.has_value(), placed);
        // For an unplaced setup the optional is empty, so reading the fields below would be
        // undefined.
        if (!p)
            return;
        QCOMPARE(p->signal, signal);
        QCOMPARE(p->end, end);
        QCOMPARE(p->status, status);
    }

    // Every part with its candle; parts without their price are left out; a bad setup is skipped alone.
    void partsAndSkipping()
    {
        // Resolved on kTimes, the order block at 2000 and the gap at 2500 are both candle 1, while
        // the swing at 1000 and the sweep at 1500 are both candle 0. The exit price is a string,
        // to cover text parsing there too.
        const json::Object full = setupOf("{\"signal_time_ms\": 3000, \"direction\": \"LONG\", \"limit\": 100, \"stop\": 95, \"target\": 110, \"status\": \"TIME_LIMIT\", \"exit_time_ms\": 5000, \"exit_price\": \"104.5\", \"order_block_time_ms\": 2000, \"gap_time_ms\": 2500, \"gap_low\": 101, \"gap_high\": 103, \"break_swing_time_ms\": 1000, \"break_level\": 107, \"sweep_time_ms\": 1500, \"sweep_price\": 94}");
        // Each optional part lacks one thing it needs: the gap its upper price, the break its
        // level, the sweep its time. The setup itself remains valid, because signal and levels are
        // complete.
        const json::Object partial = setupOf("{\"signal_time_ms\": 3000, \"direction\": \"short\", \"limit\": 100, \"stop\": 105, \"target\": 90, \"gap_time_ms\": 2500, \"gap_low\": 101, \"break_swing_time_ms\": 1000, \"sweep_price\": 94}");
        // The middle setup has a time but no levels. It is dropped without leaving a gap, so the
        // partial one becomes element 1.
        const std::vector<SmcPlacedSetup> placed =
            placeSmcSetups({full, setupOf("{\"signal_time_ms\": 3000}"), partial}, kTimes);
        QCOMPARE(int(placed.size()), 2);
        const SmcPlacedSetup &a = placed[0];
        QVERIFY(a.isLong);
        QCOMPARE(a.exitPrice, std::optional<double>(104.5));
        QCOMPARE(a.orderBlock, std::optional<int>(1));
        QCOMPARE(a.gap, std::optional<int>(1));
        QCOMPARE(a.gapHigh, 103.0);
        QCOMPARE(a.breakSwing, std::optional<int>(0));
        QCOMPARE(a.breakLevel, 107.0);
        QCOMPARE(a.sweep, std::optional<int>(0));
        const SmcPlacedSetup &b = placed[1];
        QVERIFY(!b.isLong);
        QVERIFY(!b.gap && !b.breakSwing && !b.orderBlock);
        QVERIFY(!b.sweep);  // a price without its time has no candle
    }

    // The setups belong to the chart they were asked for; the open times are built once per list.
    void setupsOnlyForTheirChart()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signInAsAdministrator();
        // The indicator is stored before the chart is made, so that the chart starts with the
        // overlay on and asks for its data by itself.
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), {QStringLiteral("smc")});
        // The 7 is not an object and is skipped when read, which leaves two setups. They have no
        // levels, but the count below is of setups read, not of setups placed.
        rig.backend.onJson("GET", QStringLiteral("/dashboard/smc/overlay"), 200,
                           "{\"setups\": [{\"signal_time_ms\": 1}, 7, {\"signal_time_ms\": 2}]}");
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &chart = rig.makeChart();
        QVERIFY(chart.isSmcOverlayOn());
        // The reply arrives through the event loop, so the test has to wait before it asks for
        // setups.
        QTRY_VERIFY(chart.smcOverlay());
        QCOMPARE(int(chart.smcSetupsForChart(QStringLiteral("BTC/USDT"), QStringLiteral("1h")).size()), 2);
        QVERIFY(chart.smcSetupsForChart(QStringLiteral("ETH/USDT"), QStringLiteral("1h")).empty());
        QVERIFY(chart.smcSetupsForChart(QStringLiteral("BTC/USDT"), QStringLiteral("4h")).empty());
        // A symbol that already contains the whole tag must not match when the timeframe is empty;
        // symbol and timeframe have to agree separately.
        QVERIFY(chart.smcSetupsForChart(QStringLiteral("BTC/USDT|1h"), QString()).empty());
        const std::vector<qint64> &times = chart.smcCandleOpenTimes();
        QCOMPARE(times.size(), chart.parseCandlePayloadData().size());
        QCOMPARE(times.front(), chart.parseCandlePayloadData().front().openTimeMs);
        // Compares addresses, not contents: a second call has to hand out the same vector instead
        // of a fresh copy.
        QCOMPARE(&chart.smcCandleOpenTimes(), &times);
        chart.toggleChartIndicator(QStringLiteral("smc"), false);
        QVERIFY(!chart.isSmcOverlayOn());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the generated .moc has to be included below;
// without it the meta-object code would be missing.
QV_TEST_CLASS(SmcOverlayDataTest)
#include "smc_overlay_data_test.moc"
