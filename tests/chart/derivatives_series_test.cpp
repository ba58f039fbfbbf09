// Derivatives data aligned to candles, and the texts and axes of the basis, long/short ratio and
// funding-rate panels.
#include "support/test_registry.h"

#include "chart/model/candle_list.h"
#include "chart/model/derivatives_panels.h"
#include "chart/model/derivatives_series.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "market_data/futures_statistics.h"

#include <QTest>

using namespace chart;

namespace {

// Checks how timed rows, backend history and exchange statistics become one value per candle, and
// how those values turn into panel titles, conditions and axis ranges. The first test class builds
// candles from a fixed start, feeds in a JSON reply or in-memory points, and reads the aligned
// series by candle index. The second class mostly skips that step and hands ready-made series or
// readouts to the text and axis functions in English and Chinese. Everything hangs on candle close
// times: the candle at index i closes at kStart + (i + 1) * step, and that is the moment a point's
// age is measured from.
constexpr qint64 kMin = 60000;
constexpr qint64 kHour = 3600000;
constexpr qint64 kStart = 1700002800000;  // on the hour

// `count` candles `step` apart from `first`.
CandleList seriesCandles(int count, qint64 step, qint64 first = kStart)
{
    std::vector<CandleRecord> records;
    for (int i = 0; i < count; ++i) {
        CandleRecord r;
        r.openTimeMs = first + i * step;
        // Set by hand because these records are built directly rather than read from a reply.
        r.openTimeIsNumber = true;
        r.timestamp = QStringLiteral("2023-11-15 %1:00:00").arg(i % 24, 2, 10, QLatin1Char('0'));
        r.close = 100;
        records.push_back(r);
    }
    return CandleList(std::move(records));
}

// Takes an int so loop counters can be passed as they are; the index is not range-checked, so a
// series shorter than expected must be caught by a size check first.
bool absentAt(const plot::Series &s, int i) { return plot::isAbsent(s[size_t(i)]); }

json::Object parsed(const QByteArray &text) { return json::decode(text).as_object(); }

// The function-local static keeps the catalogue pointer for the whole run, so the returned
// reference stays valid in every test that uses it, and the lookup happens once.
const l10n::AppLocalizations &en()
{
    static const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(QStringLiteral("en"));
    return *catalogue;
}
const l10n::AppLocalizations &zh()
{
    static const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(QStringLiteral("zh"));
    return *catalogue;
}

plot::Series seriesOf(std::initializer_list<double> values) { return plot::Series(values); }

} // namespace

// Covers the step from rows to series. The replies carry a `_for` tag of symbol and timeframe, and
// most tests run the same data a second time under another tag to show that data of a different
// chart leaves no values behind.
class DerivativesSeriesTest : public QObject {
    Q_OBJECT
private slots:
    // Each candle takes the last point at or before its close, when less than the tolerance old.
    void alignsPointsToCandleCloses()
    {
        // The six candles close at +15, +30, +45, +60, +75 and +90 minutes from kStart.
        const CandleList candles = seriesCandles(6, 15 * kMin);
        // Hourly rows at kStart - 1h (stale for later candles), kStart + 15m (exactly the first close),
        // and kStart + 75m.
        const market::TimedValues points{{kStart - kHour, 1.0}, {kStart + 15 * kMin, 2.0}, {kStart + 75 * kMin, 3.0}};
        const plot::Series aligned = alignTimedValuesToCandles(candles, points, kHistoryRowsShortTolerance);
        // The row from an hour before kStart is also at or before this close, but the later row at
        // +15m takes precedence, so 1.0 appears nowhere in the result.
        QCOMPARE(aligned[0], 2.0);  // a point exactly at the close belongs to the candle
        QCOMPARE(aligned[1], 2.0);
        QCOMPARE(aligned[3], 2.0);  // close at +60m, point 45 min old
        // The close at +75m coincides with the third point, which replaces the older one at once.
        QCOMPARE(aligned[4], 3.0);
        QCOMPARE(aligned[5], 3.0);

        // A 2 h gap in hourly rows: the candles in its second hour stay empty.
        const CandleList quarter = seriesCandles(12, 15 * kMin);
        // Candle 3 closes exactly 60 minutes after the first row and still takes it, while candle
        // 4 closes 75 minutes after it and does not. The short tolerance therefore has to let an
        // hourly row reach the next hour without bridging a missing one.
        const market::TimedValues gappy{{kStart, 1.0}, {kStart + 3 * kHour, 4.0}};
        const plot::Series gap = alignTimedValuesToCandles(quarter, gappy, kHistoryRowsShortTolerance);
        for (int i = 0; i < 4; ++i)  // closes up to kStart + 1h
            QCOMPARE(gap[size_t(i)], 1.0);
        for (int i = 4; i < 11; ++i)  // closes from 1h15 to 2h45 after the row
            QVERIFY2(absentAt(gap, i), qPrintable(QString::number(i)));
        // This candle closes at +3h, exactly on the second row.
        QCOMPARE(gap[11], 4.0);

        // Fewer than two candles: no interval, nothing aligned.
        QVERIFY(absentAt(alignTimedValuesToCandles(seriesCandles(1, kHour), points, kFundingTolerance), 0));
    }

    void mergePrefersTheFirst()
    {
        // The second series is shorter on purpose. The result keeps the length of the first, index
        // 3 never reads past the end of the second, and index 2 stays absent because neither side
        // has a value. The 9 at index 0 loses to the 1 that is already there.
        const plot::Series merged = mergeSeriesPreferFirst(seriesOf({1, plot::kAbsent, plot::kAbsent, 4}), seriesOf({9, 8}));
        QCOMPARE(merged.size(), size_t(4));
        QCOMPARE(merged[0], 1.0);
        QCOMPARE(merged[1], 8.0);
        QVERIFY(absentAt(merged, 2));
        QCOMPARE(merged[3], 4.0);
    }

    // Flow rows add up on candles a coverage range spans whole; sells and long liquidations are
    // negative; a half-covered candle stays empty even with rows in it.
    void marketHistoryFlowOnCoveredCandles()
    {
        const CandleList candles = seriesCandles(4, kHour);
        // Must equal the reply's `_for` text exactly; the last part of this test changes just the
        // timeframe and gets nothing.
        const QString tag = QStringLiteral("BTC/USDT|1h");
        // Each arg() call fills the lowest-numbered marker left, in all the places it occurs, so
        // the calls below have to follow the marker numbers. %1 is used twice, as the start of the
        // trade coverage and of the liquidation coverage. The odd entries are deliberate: a
        // three-element range, range bounds and a count given as text, a threshold that is not a
        // number, and a bare 5 among the rows must not disturb the good data.
        const QByteArray body = QStringLiteral(
            "{\"_for\":\"BTC/USDT|1h\","
            "\"coverage\":{\"trades\":[[%1,%2,0,0],[%3,%4,0,0],[1,2,3]],\"liquidations\":[[\"%1\",\"%5\",0,0]]},"
            "\"flow\":[{\"time_ms\":%6,\"large_buy\":5,\"large_sell\":2,\"large_count\":3,\"large_threshold\":50000,"
            "\"liq_long\":7,\"liq_short\":1,\"liq_count\":2},"
            "{\"time_ms\":%7,\"large_buy\":1,\"large_sell\":1,\"large_count\":\"2\",\"large_threshold\":\"n\"},"
            "{\"time_ms\":%8,\"large_buy\":100,\"large_sell\":100,\"large_count\":100},"
            "{\"time_ms\":%9,\"large_buy\":100}, 5]}")
                                   .arg(kStart)
                                   .arg(kStart + 2 * kHour)          // candles 0 and 1 covered
                                   .arg(kStart + 3 * kHour - 30 * kMin)
                                   .arg(kStart + 4 * kHour)          // candle 2 half covered, 3 whole
                                   .arg(kStart + kHour)              // liquidations: candle 0
                                   .arg(kStart + 10 * kMin)
                                   .arg(kStart + 50 * kMin)
                                   .arg(kStart + 2 * kHour + 40 * kMin)  // in the half-covered candle
                                   .arg(kStart - kMin)                   // before the first candle
                                   .toUtf8();
        // The reply is handed over by pointer below, so it needs a name and has to outlive the
        // calls.
        const json::Object reply = parsed(body);
        const MarketHistorySeries h = computeMarketHistorySeries(candles, &reply, tag);
        // Rows at +10 and +50 minutes both fall in candle 0: 5 + 1 bought, and 2 + 1 sold with the
        // sign turned. The row one minute before kStart would have made it 106 if it were pulled
        // into the first candle.
        QCOMPARE(h.largeBuy[0], 6.0);
        QCOMPARE(h.largeSell[0], -3.0);
        // 3 from the first row plus the text "2" from the second, so counts are accepted as text.
        QCOMPARE(h.largeCount[0], std::optional<qint64>(5));
        // The later row's "n" does not overwrite the threshold read from the first row.
        QCOMPARE(h.largeThreshold, std::optional<double>(50000));
        // The second row in this candle has no liquidation fields and adds nothing, so the totals
        // are those of the first row.
        QCOMPARE(h.liquidationLong[0], -7.0);
        QCOMPARE(h.liquidationShort[0], 1.0);
        QCOMPARE(h.liquidationCount[0], std::optional<qint64>(2));
        // Zero and absent mean different things here: zero says the candle was observed and
        // nothing happened, absent says nobody was watching. A drawing or sum that treats them
        // alike would show quiet where data is lacking.
        QCOMPARE(h.largeBuy[1], 0.0);  // covered and quiet
        QCOMPARE(h.largeCount[1], std::optional<qint64>(0));
        // Candle 2 runs from +2h to +3h, but the second range starts at +2h30. The row at +2h40
        // lies inside that range and its 100 is still left out, since a partial total would look
        // like a full one.
        QVERIFY(absentAt(h.largeBuy, 2));  // half covered
        QCOMPARE(h.largeCount[2], std::nullopt);
        QCOMPARE(h.largeBuy[3], 0.0);
        // Trades and liquidations have separate coverage. Trades cover candle 1, but the
        // liquidation range ends at +1h, so this entry is absent while largeBuy[1] is zero.
        QVERIFY(absentAt(h.liquidationLong, 1));

        // Tagged for another timeframe: nothing at all.
        const MarketHistorySeries other = computeMarketHistorySeries(candles, &reply, QStringLiteral("BTC/USDT|4h"));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(absentAt(other.largeBuy, i));
            QVERIFY(absentAt(other.lsAccounts, i));
            QCOMPARE(other.largeCount[size_t(i)], std::nullopt);
        }
        QCOMPARE(other.largeThreshold, std::nullopt);
    }

    // Exchange values first; the backend's hourly rows fill in where the exchange has none.
    void marketStatsPreferTheExchange()
    {
        const CandleList candles = seriesCandles(4, kHour);
        const QString tag = QStringLiteral("BTC/USDT|1h");
        // The second row carries its time as text and is still used, as the 0.2 for candle 2 below
        // shows; a ratio given as text is not.
        const QByteArray body = QStringLiteral("{\"_for\":\"BTC/USDT|1h\",\"hourly\":["
                                               "{\"time_ms\":%1,\"ls_accounts\":0.8,\"basis_rate\":0.001,\"ls_top_accounts\":\"1.1\"},"
                                               "{\"time_ms\":\"%2\",\"ls_accounts\":0.9,\"basis_rate\":0.002}]}")
                                    .arg(kStart + kHour)
                                    .arg(kStart + 3 * kHour)
                                    .toUtf8();
        const json::Object reply = parsed(body);
        const MarketHistorySeries history = computeMarketHistorySeries(candles, &reply, tag);
        // Candle 0 closes at +1h, exactly on the first row.
        QCOMPARE(history.lsAccounts[0], 0.8);
        QVERIFY(absentAt(history.lsTopAccounts, 0));  // a text value does not count

        LongShortBasisData exchange;
        exchange.forTag = tag;
        // The three lists stand in the order global accounts, top accounts and top positions; the
        // first alone gets a point here, at the close of candle 1.
        exchange.ratios = market::LongShortRatios{{{kStart + 2 * kHour, 1.5}}, {}, {}};
        exchange.basis = market::TimedValues{{kStart + 4 * kHour, -0.0005}};
        const MarketStatsSeries stats =
            computeMarketStatsSeries(candles, history, &exchange, QStringLiteral("1h"), tag);
        QCOMPARE(stats.globalAccounts[0], 0.8);  // backend
        QCOMPARE(stats.globalAccounts[1], 1.5);  // exchange
        // Candle 2 closes at +3h, where the backend has a row of its own with 0.9. The exchange's
        // hour-old 1.5 still wins, so the choice between sources is made after alignment, candle
        // by candle, and not by which row is fresher.
        QCOMPARE(stats.globalAccounts[2], 1.5);  // exchange, within the tolerance
        // Rates arrive as fractions and leave as percent: 0.001 becomes 0.1.
        QCOMPARE(stats.basisPercent[0], 0.1);
        QCOMPARE(stats.basisPercent[3], -0.05);  // exchange wins over the backend's 0.002
        // The exchange's one basis point lies at +4h, after this candle's close, so the backend
        // row at +3h fills in: 0.002 gives 0.2.
        QCOMPARE(stats.basisPercent[2], 0.2);

        // An exchange result of another symbol is not used.
        exchange.forTag = QStringLiteral("ETH/USDT|1h");
        const MarketStatsSeries fallback = computeMarketStatsSeries(candles, history, &exchange, QStringLiteral("1h"), tag);
        // With the exchange ignored, candle 1 falls back to the backend row from +1h, and candle 3
        // below to the one from +3h; both are one hour old at the close.
        QCOMPARE(fallback.globalAccounts[1], 0.8);
        QCOMPARE(fallback.basisPercent[3], 0.2);
    }

    void fundingAndOpenInterestSeries()
    {
        // Closes are at +8h, +16h and +24h, so the funding rows at +8h and +16h sit exactly on the
        // first two.
        const CandleList candles = seriesCandles(3, 8 * kHour);
        const QByteArray body = QStringLiteral("{\"_for\":\"BTC/USDT|8h\",\"funding\":[{\"time_ms\":%1,\"rate\":0.0001},"
                                               "{\"time_ms\":\"%2\",\"rate\":-0.0002},{\"time_ms\":%3,\"rate\":\"x\"}],"
                                               "\"open_interest\":[{\"time_ms\":%4,\"value\":12345}]}")
                                    .arg(kStart)
                                    .arg(kStart + 8 * kHour)
                                    .arg(kStart + 16 * kHour)
                                    .arg(kStart + kHour)
                                    .toUtf8();
        const json::Object reply = parsed(body);
        const DerivativesSeries s = computeDerivativesSeries(candles, &reply, QStringLiteral("BTC/USDT|8h"));
        // The row at kStart is also before this close, but the one at +8h is later and wins:
        // -0.0002 as a percent is -0.02.
        QCOMPARE(s.funding[0], -0.02);  // the text time counts for the series
        // The row at +16h would be the newest, but its rate is text and is skipped. The previous
        // rate is eight hours old and still carries over.
        QCOMPARE(s.funding[1], -0.02);
        // The open-interest row is at +1h, seven hours before this close, which is inside the
        // eight-hour interval. For the next candle it is fifteen hours old.
        QCOMPARE(s.openInterest[0], 12345.0);
        QVERIFY(absentAt(s.openInterest, 1));  // older than max(interval, 5 min)
        const DerivativesSeries stale = computeDerivativesSeries(candles, &reply, QStringLiteral("BTC/USDT|4h"));
        QVERIFY(absentAt(stale.funding, 0));
        QVERIFY(absentAt(stale.openInterest, 0));
    }

    // The rows list gaps between funding times in hours and the interval expected from them.
    // Results snap to a supported interval: a 6-hour gap is equally far from 4 and 8, and 4 is
    // taken. With no gap at all the answer is 8.
    void fundingIntervalFromTheGaps_data()
    {
        QTest::addColumn<QList<qint64>>("gapsHours");
        QTest::addColumn<int>("hours");
        QTest::newRow("8 h apart") << QList<qint64>{8, 8, 8} << 8;
        QTest::newRow("1 h apart") << QList<qint64>{1, 1, 1, 1} << 1;
        QTest::newRow("6 h apart: the smaller on a tie") << QList<qint64>{6, 6} << 4;
        QTest::newRow("a single point") << QList<qint64>{} << 8;
        // The last six gaps are 8, 1, 1, 1, 8, 8. Sorted they are 1, 1, 1, 8, 8, 8, and the upper
        // of the two middle values is 8; the lower one would give 1.
        QTest::newRow("upper median of the last six") << QList<qint64>{8, 8, 8, 1, 1, 1, 8, 8} << 8;
        QTest::newRow("two gaps: the upper one") << QList<qint64>{1, 2} << 2;
    }
    void fundingIntervalFromTheGaps()
    {
        QFETCH(QList<qint64>, gapsHours);
        QFETCH(int, hours);
        json::Array funding;
        qint64 t = kStart;
        json::Object first;
        // The first row stands at kStart, so n gaps produce n + 1 rows and an empty list leaves a
        // single point.
        first["time_ms"] = t;
        funding.push_back(first);
        for (qint64 gap : gapsHours) {
            t += gap * kHour;
            json::Object row;
            row["time_ms"] = t;
            funding.push_back(row);
        }
        // A text time never counts.
        json::Object text;
        // Half an hour after the last row: if it counted, the single-point case would have a
        // 30-minute gap instead of none. This is stricter than the funding series, which accepts a
        // time given as text.
        text["time_ms"] = json::str(QString::number(t + 30 * kMin));
        funding.push_back(text);
        json::Object reply;
        reply["funding"] = funding;
        QCOMPARE(fundingIntervalHours(&reply), hours);
    }
};

// Covers the step from series to what the panels show. The functions take the readout index, the
// current time and a catalogue as arguments, so each case can fix all three without a running
// chart or a real clock.
class DerivativesPanelTextsTest : public QObject {
    Q_OBJECT
private slots:
    // Axis texts carry up to four decimals with trailing zeros removed and no plus sign. A value
    // that rounds to nothing, such as 0.00000005, reads as a plain "0%", and 0.00125 goes up to
    // 0.0013.
    void basisPercentTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0%";
        QTest::newRow("tiny") << 0.00000005 << "0%";
        QTest::newRow("0.05") << 0.05 << "0.05%";
        QTest::newRow("1.2") << 1.2 << "1.2%";
        QTest::newRow("2") << 2.0 << "2%";
        QTest::newRow("-0.123") << -0.123 << "-0.123%";
        QTest::newRow("-0.005") << -0.005 << "-0.005%";
        QTest::newRow("4 decimals, tie") << 0.00125 << "0.0013%";
    }
    void basisPercentTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatBasisPercent(value), text);
    }

    void basisAxisAndTitle()
    {
        const CandleList candles = seriesCandles(4, kHour);
        const plot::Series basis = seriesOf({0.004, -0.005, plot::kAbsent, 0.0});
        // The largest size in view is 0.005, and 0.005 * 1.16 = 0.0058 is under the floor. Without
        // a floor, tiny values would fill the whole panel height. The index pair includes both
        // ends.
        QCOMPARE(basisAxisRange(basis, {0, 3}), 0.01);  // at least 0.01
        // The sign does not matter for the range: -0.5 sets it, with 16 percent of headroom.
        QCOMPARE(basisAxisRange(seriesOf({0.1, -0.5}), {0, 1}), 0.5 * 1.16);
        QCOMPARE(basisAxisRange(seriesOf({0.1, -0.5}), {0, 0}), 0.1 * 1.16);  // only the visible entries
        // Ten hours after the start is well inside the statistics horizon, so an absent value
        // below gives "No data" and not the note about where the data begins.
        const qint64 now = kStart + 10 * kHour;
        const DerivativesPanelTexts zero = basisPanelTexts(candles, basis, 3, now, en());
        // Titles use a fixed four decimals and always a sign, unlike the trimmed axis texts, and
        // zero gets a plus.
        QCOMPARE(zero.title, QStringLiteral("BASIS: +0.0000%"));
        QCOMPARE(zero.condition, std::optional<QString>(QStringLiteral("━ Perpetual at spot index")));
        QCOMPARE(basisPanelTexts(candles, seriesOf({0.0123}), 0, now, en()).title, QStringLiteral("BASIS: +0.0123%"));
        QCOMPARE(basisPanelTexts(candles, basis, 1, now, zh()).condition,
                 std::optional<QString>(QStringLiteral("━ 折价 · 永续合约低于现货")));
        const DerivativesPanelTexts none = basisPanelTexts(candles, basis, 2, now, en());
        QCOMPARE(none.title, QStringLiteral("BASIS: No data"));
        QCOMPARE(none.condition, std::nullopt);
    }

    // Before the first value, on a candle older than the exchange's horizon: where the data starts.
    void historyNoteBeforeTheHorizon()
    {
        const CandleList candles = seriesCandles(4, kHour);
        const plot::Series series = seriesOf({plot::kAbsent, plot::kAbsent, 1.0, 1.1});
        // Puts candles 0 and 1 before the horizon: candle 0 opened two hours earlier than the
        // oldest moment still kept.
        const qint64 longAfter = kStart + market::kStatisticsHorizonMs + 2 * kHour;
        // The date comes from candle 2, the first with a value, with the seconds dropped from its
        // timestamp text.
        QCOMPARE(binanceHistoryNote(candles, series, 0, longAfter, en()),
                 std::optional<QString>(QStringLiteral("Binance keeps 30 days · data from 2023-11-15 02:00")));
        QCOMPARE(binanceHistoryNote(candles, series, 2, longAfter, en()), std::nullopt);  // has a value
        QCOMPARE(binanceHistoryNote(candles, series, 0, kStart + 5 * kHour, en()), std::nullopt);  // inside
        MarketStatsSeries stats;
        stats.globalAccounts = series;
        // All three ratio series are given the full candle count, so the title can look at any of
        // them for the readout index.
        stats.topAccounts = stats.topPositions = plot::Series(4, plot::kAbsent);
        QCOMPARE(longShortTitle(candles, stats, 0, longAfter, en()),
                 QStringLiteral("L/S: Binance keeps 30 days · data from 2023-11-15 02:00"));
        // Same absent value, but the candle is recent, so the plain text is used in place of the
        // note.
        QCOMPARE(longShortTitle(candles, stats, 1, kStart + 5 * kHour, en()), QStringLiteral("L/S: No data"));
    }

    void longShortAxisAndReadings()
    {
        MarketStatsSeries stats;
        stats.globalAccounts = seriesOf({0.95, 1.0, 1.05});
        stats.topAccounts = seriesOf({1.0, 1.01, plot::kAbsent});
        stats.topPositions = seriesOf({plot::kAbsent, plot::kAbsent, 1.02});
        // All values lie between 0.95 and 1.05, so the default band of 0.9 to 1.1 stands. The
        // extra parentheses keep the preprocessor from splitting the macro argument at the comma
        // inside the braces.
        QCOMPARE(longShortAxisRange(stats, {0, 2}), (PanelValueRange{0.9, 1.1}));
        stats.globalAccounts[1] = 2.4;
        const PanelValueRange wide = longShortAxisRange(stats, {0, 2});
        // The span is 2.4 - 0.95 = 1.45 and 8 percent of it is 0.116, giving 0.834 to 2.516. One
        // outlier moves both ends, not just the one it passed.
        QCOMPARE(wide.max, 2.4 + 0.08 * (2.4 - 0.95));
        QCOMPARE(wide.min, 0.95 - 0.08 * (2.4 - 0.95));  // below 0.9 once widened

        // Only top positions at the readout candle: all three labels, the others read "—".
        stats.globalAccounts[2] = plot::kAbsent;
        QVERIFY(hasRatioAtReadout(stats, 2));
        QCOMPARE(longShortSeriesLabels(stats, 2, en()),
                 std::optional<QStringList>({"LSUR Retail", "TTSI Top accounts", "TTMU Top positions"}));
        QCOMPARE(ratioReading(stats.globalAccounts, 2), QStringLiteral("—"));
        QCOMPARE(ratioReading(stats.topPositions, 2), QStringLiteral("1.02"));
        stats.topPositions[2] = plot::kAbsent;
        // The last value at the readout is gone, so the labels disappear together rather than
        // showing three dashes.
        QCOMPARE(longShortSeriesLabels(stats, 2, en()), std::nullopt);
        QCOMPARE(neutralRatioLabel(zh()), QStringLiteral("中性 1.00"));
    }

    // Minutes are rounded down, so 59 min 59 s reads "59m". From one hour on, both parts are shown
    // even when the minutes are zero.
    void fundingCountdown_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 s") << qint64(30000) << "<1m";
        QTest::newRow("59 min") << qint64(59 * kMin + 59000) << "59m";
        QTest::newRow("2 h 5 min") << qint64(2 * kHour + 5 * kMin) << "2h 5m";
        QTest::newRow("3 h") << qint64(3 * kHour) << "3h 0m";
    }
    void fundingCountdown()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatFundingCountdown(std::chrono::milliseconds(ms)), text);
    }

    // Yearly figures are the rate times payments per day times 365: 0.01 * 3 * 365 = 10.95 at 8
    // hours. The same -0.06 paid every 4 hours doubles to -131.40 and moves from "High" to
    // "Extreme", so the grade depends on the interval and not on the rate alone. The tone travels
    // as an int because the columns hold plain types.
    void fundingTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("hours");
        QTest::addColumn<bool>("last");
        QTest::addColumn<qint64>("untilNext");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("tone");
        QTest::newRow("positive, 8 h") << 0.01 << 8 << false << qint64(0) << "en" << "FR: +0.0100% · ≈ +10.95%/yr"
                                       << "━ Positive · Longs pay shorts" << int(FundingTone::Rising);
        QTest::newRow("-0.06 at 8 h: high") << -0.06 << 8 << false << qint64(0) << "en" << "FR: -0.0600% · ≈ -65.70%/yr"
                                            << "━ Negative · Shorts pay longs · High" << int(FundingTone::Falling);
        QTest::newRow("-0.06 at 4 h: extreme") << -0.06 << 4 << false << qint64(0) << "en"
                                               << "FR: -0.0600% · ≈ -131.40%/yr"
                                               << "━ Negative · Shorts pay longs · Extreme" << int(FundingTone::Falling);
        QTest::newRow("zero") << 0.0 << 8 << false << qint64(0) << "en" << "FR: +0.0000% · ≈ +0.00%/yr"
                              << "━ Neutral funding" << int(FundingTone::Muted);
        QTest::newRow("next in 2h 5m") << 0.01 << 8 << true << qint64(2 * kHour + 5 * kMin) << "en"
                                       << "FR: +0.0100% · ≈ +10.95%/yr"
                                       << "━ Positive · Longs pay shorts · Next +0.0382% in 2h 5m" << int(FundingTone::Rising);
        // A next funding time already behind `nowMs` is dropped, so no negative countdown appears.
        QTest::newRow("next in the past") << 0.01 << 8 << true << qint64(-1000) << "en" << "FR: +0.0100% · ≈ +10.95%/yr"
                                          << "━ Positive · Longs pay shorts" << int(FundingTone::Rising);
        // The quote is 30 seconds ahead and otherwise usable, but the readout is not on the last
        // candle, and a forecast next to an old value would mislead.
        QTest::newRow("older candle") << 0.01 << 8 << false << qint64(30000) << "en" << "FR: +0.0100% · ≈ +10.95%/yr"
                                      << "━ Positive · Longs pay shorts" << int(FundingTone::Rising);
        QTest::newRow("chinese next") << 0.01 << 8 << true << qint64(30000) << "zh" << "FR: +0.0100% · ≈ 年化 +10.95%"
                                      << "━ 正值 · 多头支付空头 · 下次 +0.0382%，<1m后" << int(FundingTone::Rising);
    }
    void fundingTexts()
    {
        QFETCH(double, value);
        QFETCH(int, hours);
        QFETCH(bool, last);
        QFETCH(qint64, untilNext);
        QFETCH(QString, locale);
        QFETCH(QString, title);
        QFETCH(QString, condition);
        QFETCH(int, tone);
        FundingReadout readout;
        readout.value = value;
        readout.intervalHours = hours;
        readout.readoutIsLast = last;
        readout.payloadSymbol = QStringLiteral("BTC/USDT");
        readout.nowMs = kStart;
        // Units differ inside one readout: `value` is already a percent, while the quote's rate is
        // a fraction, so 0.00038246 is shown as +0.0382%. `untilNext` is added to `nowMs`, which
        // makes each row's countdown independent of the real time.
        readout.premiumIndex = StoredFundingQuote{QStringLiteral("BTC/USDT"), kStart + untilNext, 0.00038246};
        const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(locale);
        const FundingPanelTexts texts = fundingPanelTexts(readout, *catalogue);
        QCOMPARE(texts.title, title);
        QCOMPARE(texts.condition, std::optional<QString>(condition));
        QCOMPARE(int(texts.tone), tone);
    }

    void fundingWithoutDataOrForAnotherSymbol()
    {
        FundingReadout readout;
        // A default readout has no value, which gives the "No data" title and no condition line.
        QCOMPARE(fundingPanelTexts(readout, en()).title, QStringLiteral("FR: No data"));
        QCOMPARE(fundingPanelTexts(readout, en()).condition, std::nullopt);
        readout.value = 0.01;
        readout.readoutIsLast = true;
        readout.payloadSymbol = QStringLiteral("ETH/USDT");
        readout.nowMs = kStart;
        // Last candle and a future time would normally add the "Next" part. The quote belongs to
        // BTC and the payload to ETH, so that part is left out while the rest of the condition
        // stays.
        readout.premiumIndex = StoredFundingQuote{QStringLiteral("BTC/USDT"), kStart + kHour, 0.0001};
        QCOMPARE(fundingPanelTexts(readout, en()).condition, std::optional<QString>(QStringLiteral("━ Positive · Longs pay shorts")));
    }

    void fundingAxisAndSeries()
    {
        // The default range is not symmetric; it holds as long as the values fit in it.
        QCOMPARE(fundingAxisRange(seriesOf({0.008, -0.008}), {0, 1}), (PanelValueRange{-0.01, 0.012}));
        // Outside the default, the range becomes symmetric around zero from the largest size, here
        // 0.05 * 1.16 = 0.058 both ways.
        QCOMPARE(fundingAxisRange(seriesOf({0.05, -0.001}), {0, 1}), (PanelValueRange{-0.05 * 1.16, 0.05 * 1.16}));
        // Both halves keep the full length, with absent entries where the other half has the
        // value, so indexes still match the candles.
        const auto [positive, negative] = splitFundingSeries(seriesOf({0.0, -0.01, plot::kAbsent, 0.02}));
        QCOMPARE(positive[0], 0.0);  // zero is drawn with the positive values
        QVERIFY(absentAt(negative, 0));
        QCOMPARE(negative[1], -0.01);
        QVERIFY(absentAt(positive, 2) && absentAt(negative, 2));
        QCOMPARE(positive[3], 0.02);
        QCOMPARE(fundingReferenceLabel(0.0, en()), QStringLiteral("0%"));
        QCOMPARE(fundingReferenceLabel(0.01, zh()), QStringLiteral("基准 0.01%"));
        const l10n::CataloguePtr traditional = l10n::lookupAppLocalizations(QStringLiteral("zh_Hant"));
        QCOMPARE(fundingReferenceLabel(0.01, *traditional), QStringLiteral("基準 0.01%"));
    }
};

// Q_OBJECT classes declared in a source file need their generated .moc text included after them,
// since it uses the full class definitions.
QV_TEST_CLASS(DerivativesSeriesTest)
QV_TEST_CLASS(DerivativesPanelTextsTest)
#include "derivatives_series_test.moc"
