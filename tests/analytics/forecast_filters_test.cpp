// The forecast filter model on a device-paged reply: preparation, the query of each sub-view,
// the device filter, offered symbols and timeframes, paging and the stored view state.
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_view_state.h"

#include "core/json_coercion.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>

using namespace analytics;

namespace {

// The lambda makes the file load and decode only once, on first use, and the object then lives
// until the program ends. Prepared records hold pointers into this object rather than copies, so
// it must stay at one address and unchanged while tests use them.
const json::Object &devicePagedReply()
{
    static const json::Object reply = [] {
        QFile f(QStringLiteral(QV_TEST_FIXTURES_DIR "/analytics/forecast_device_paged.json"));
        // qFatal ends the whole run, so no test goes on with an empty reply.
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing forecast fixture");
        return json::decode(f.readAll()).as_object();
    }();
    return reply;
}

// The result points into the static reply above, so it can be returned by value and kept without
// holding anything else alive.
PreparedForecasts preparedFixture(const QList<int> &horizons = defaultForecastHorizons())
{
    // if_contains yields a pointer, null when the key is absent; preparation takes that null as no
    // records.
    return prepareForecastRecords(devicePagedReply().if_contains("data"), horizons);
}

json::Value valueOf(const char *text) { return json::decode(QByteArray(text)); }

// Values are joined raw, without percent-encoding, so an ampersand inside a book key looks like a
// separator in the expected text. Pairs keep the order in which the query yields them, which makes
// a changed order fail the comparison too.
QString queryText(const ForecastQuery &q)
{
    QStringList parts;
    for (const auto &[key, value] : q)
        parts.append(key + QLatin1Char('=') + value);
    return parts.join(QLatin1Char('&'));
}

// Runs the device filter over the records in their prepared order and drops no duplicates, so a
// comparison with the result checks order and count as well as membership.
QStringList matchingSymbols(const PreparedForecasts &prepared, const ForecastViewState &c, bool fullMode)
{
    QStringList symbols;
    for (const ForecastRecord &r : prepared.records) {
        if (recordMatchesFilters(r, c, fullMode))
            symbols.append(json::memberString(*r.fields, "symbol"));
    }
    return symbols;
}

} // namespace

// Lets the data columns below carry the view state inside a QVariant; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(analytics::ForecastViewState)

class ForecastFiltersTest : public QObject {
    Q_OBJECT

private slots:
    void preparation()
    {
        const PreparedForecasts records = preparedFixture();
        // The 15-minute record is dropped; the rest keep the reply's order.
        QCOMPARE(records.size(), 22);
        QCOMPARE(records[1].horizonMinutes, 240); // the text "240" made whole
        // Compares addresses, not contents: preparation must refer to the reply's own object.
        // Index 1 matches on both sides because nothing before it was dropped.
        QCOMPARE(records[1].fields, &devicePagedReply().at("data").as_array()[1].as_object());
        // No horizon counts as 60; an older contract is a bare pending record.
        QCOMPARE(json::encode(*records[2].fields), QByteArray(R"({"symbol":"SOLUSDT","status":"V2_MODEL_PENDING","horizon_minutes":60})"));
        QCOMPARE(records[2].horizonMinutes, 60);
        // Without 60 among the horizons the record without one goes too.
        QCOMPARE(preparedFixture({30, 240}).size(), 2);
        QVERIFY(prepareForecastRecords(nullptr, defaultForecastHorizons()).isEmpty());
        // The decoded value needs a name because the function takes its address; the result is a
        // plain optional number, so it may outlive the value.
        const auto whole = [](const char *text) { const json::Value v = valueOf(text); return positiveWholeNumber(&v); };
        QCOMPARE(whole(R"(" 45 ")"), std::optional<int>(45));
        QCOMPARE(whole("45.0"), std::optional<int>(45));
        // A fraction is refused rather than rounded, whereas 45.0 above passes because its
        // fraction is zero.
        QCOMPARE(whole("2.5"), std::nullopt);
        QCOMPARE(whole("0"), std::nullopt);
        // A boolean must not slip through as the number 1.
        QCOMPARE(whole("true"), std::nullopt);
    }

    // Qt Test calls this before queries() and then runs queries() once for each row. The rows
    // share one state with nearly every choice filled in, so each expected text also shows which
    // choices a sub-view leaves out.
    void queries_data()
    {
        QTest::addColumn<ForecastViewState>("choices");
        QTest::addColumn<bool>("fullMode");
        QTest::addColumn<QString>("query");
        ForecastViewState all;
        all.symbol = QStringLiteral("BTCUSDT");
        all.horizon = QStringLiteral("60");
        all.book = QStringLiteral("macd:1h&long");
        all.direction = QStringLiteral("UP");
        all.minimumProbability = QStringLiteral(".6");
        all.tradeDirection = QStringLiteral("LONG");
        all.tradeTimeframe = QStringLiteral("1h");
        all.riskAvailability = QStringLiteral("available");
        all.validationMetric = QStringLiteral("brier");
        // Both lists are indexed by viewIndex. The values differ between sub-views so that reading
        // the wrong entry would show up in the query.
        all.readinessByView = {QStringLiteral("ready"), QStringLiteral("ready"), QStringLiteral("unavailable")};
        all.qualityByView = {QStringLiteral("PROMISING"), QStringLiteral("NO_EDGE"), QString()};
        QTest::newRow("nothing set") << ForecastViewState() << false << "";
        // Quality is set to PROMISING for this sub-view but is sent only in full mode, as the next
        // row shows.
        QTest::newRow("summary") << all << false << "symbol=BTCUSDT&horizon=60&readiness=ready&direction=UP&minimum_probability=.6";
        QTest::newRow("forecast") << all << true
                                  << "symbol=BTCUSDT&horizon=60&quality=PROMISING&readiness=ready&direction=UP&minimum_probability=.6";
        ForecastViewState risk = all;
        risk.viewIndex = 1;
        // Readiness is set for this sub-view too, yet it is not sent; direction and minimum
        // probability also give way to the trade choices.
        QTest::newRow("trade risk") << risk << true
                                    << "symbol=BTCUSDT&horizon=60&quality=NO_EDGE&book=macd:1h&long&trade_direction=LONG"
                                       "&trade_timeframe=1h&risk_availability=available";
        ForecastViewState validation = all;
        validation.viewIndex = 2;
        // The third quality entry is empty, so no quality pair appears, while the readiness comes
        // from index 2.
        QTest::newRow("validation") << validation << true
                                    << "symbol=BTCUSDT&horizon=60&readiness=unavailable&validation_metric=brier";
    }
    void queries()
    {
        QFETCH(ForecastViewState, choices);
        QFETCH(bool, fullMode);
        QFETCH(QString, query);
        QCOMPARE(queryText(forecastQueryFilters(choices, fullMode)), query);
    }

    void deviceFilters_data()
    {
        QTest::addColumn<ForecastViewState>("choices");
        QTest::addColumn<bool>("fullMode");
        QTest::addColumn<QStringList>("symbols");
        // Starts from a default state and lets the callback change it, so a row differs only by
        // its sub-view and the choices it names.
        const auto with = [](int view, auto set) {
            ForecastViewState s;
            s.viewIndex = view;
            set(s);
            return s;
        };
        QTest::newRow("symbol") << with(0, [](auto &s) { s.symbol = "ETHUSDT"; }) << false << QStringList{"ETHUSDT"};
        QTest::newRow("horizon") << with(0, [](auto &s) { s.horizon = "240"; }) << false << QStringList{"ETHUSDT"};
        QTest::newRow("direction up") << with(0, [](auto &s) { s.direction = "UP"; }) << false << QStringList{"BTCUSDT"};
        QTest::newRow("direction mixed") << with(0, [](auto &s) { s.direction = "MIXED"; }) << false << QStringList{"XRPUSDT"};
        // The minimum is text without a leading zero and is still read as a number: .6 keeps one
        // record, and .4 in the next row lets in two more.
        QTest::newRow("minimum .6 exact") << with(0, [](auto &s) { s.minimumProbability = ".6"; }) << false << QStringList{"BTCUSDT"};
        QTest::newRow("minimum .4 tie") << with(0, [](auto &s) { s.minimumProbability = ".4"; }) << false
                                        << QStringList{"BTCUSDT", "ETHUSDT", "XRPUSDT"};
        QTest::newRow("quality in full mode") << with(0, [](auto &s) { s.qualityByView[0] = "NO_EDGE"; }) << true << QStringList{"XRPUSDT"};
        QTest::newRow("ready") << with(0, [](auto &s) { s.readinessByView[0] = "ready"; }) << false
                               << QStringList{"BTCUSDT", "ETHUSDT", "XRPUSDT"};
        // The empty list is not the expected result here; deviceFilters() recognises this row and
        // checks the record count instead.
        QTest::newRow("readiness ignored in trade risk") << with(1, [](auto &s) { s.readinessByView[1] = "ready"; }) << true
                                                         << QStringList{};
        QTest::newRow("book alone via baseline") << with(1, [](auto &s) { s.book = "macd:15m&long"; }) << true << QStringList{"XRPUSDT"};
        // The same book matches XRPUSDT when chosen alone, but adding a trade direction leaves
        // nothing.
        QTest::newRow("book and direction") << with(1, [](auto &s) {
            s.book = "macd:15m&long";
            s.tradeDirection = "LONG";
        }) << true << QStringList{};
        QTest::newRow("rates available") << with(1, [](auto &s) { s.riskAvailability = "available"; }) << true << QStringList{"BTCUSDT"};
        // This is not the complement of the row above: records found by neither row show that
        // having no rates to judge differs from unavailable.
        QTest::newRow("rates unavailable") << with(1, [](auto &s) { s.riskAvailability = "unavailable"; }) << true << QStringList{"ETHUSDT"};
        QTest::newRow("timeframe") << with(1, [](auto &s) { s.tradeTimeframe = "4h"; }) << true << QStringList{"ETHUSDT"};
        QTest::newRow("brier") << with(2, [](auto &s) { s.validationMetric = "brier"; }) << true << QStringList{"BTCUSDT"};
        QTest::newRow("mae") << with(2, [](auto &s) { s.validationMetric = "mae"; }) << true << QStringList{};
        QTest::newRow("coverage high") << with(2, [](auto &s) { s.validationMetric = "coverage_high"; }) << true << QStringList{"BTCUSDT"};
        QTest::newRow("coverage low drops absent") << with(2, [](auto &s) { s.validationMetric = "coverage_low"; }) << true
                                                   << QStringList{"ETHUSDT"};
        // A metric the filter does not know matches no record, rather than being ignored.
        QTest::newRow("unknown metric") << with(2, [](auto &s) { s.validationMetric = "sharpe"; }) << true << QStringList{};
    }
    void deviceFilters()
    {
        QFETCH(ForecastViewState, choices);
        QFETCH(bool, fullMode);
        QFETCH(QStringList, symbols);
        const PreparedForecasts records = preparedFixture();
        // Only one row sets the readiness at index 1, so this condition picks out that row alone.
        if (choices.readinessByView[1] == u"ready") {
            // Trade risk with only readiness set keeps every record.
            QCOMPARE(matchingSymbols(records, choices, fullMode).size(), records.size());
            return;
        }
        const QStringList got = matchingSymbols(records, choices, fullMode);
        QCOMPARE(got, symbols);
    }

    void unavailableKeepsPending()
    {
        const PreparedForecasts records = preparedFixture();
        ForecastViewState s;
        s.readinessByView[0] = QStringLiteral("unavailable");
        const QStringList got = matchingSymbols(records, s, false);
        // The 22 prepared records less the three that the "ready" row finds leave 19, so a record
        // still pending counts as unavailable.
        QCOMPARE(got.size(), 19);
        QVERIFY(got.contains(QStringLiteral("SOLUSDT")));
    }

    void symbolsAndTimeframes()
    {
        const PreparedForecasts prepared = preparedFixture();
        // This refers into prepared, which therefore has to be a named local that lasts through
        // the test.
        const QList<ForecastRecord> &records = prepared.records;
        const ForecastFacets none;
        const QStringList symbols = offeredForecastSymbols(none, records, QStringLiteral("ZZZ"));
        // Without facets the symbols come from the records: 22 of them, plus the chosen ZZZ, which
        // no record has but which must stay on offer.
        QCOMPARE(symbols.size(), 23);
        QCOMPARE(symbols.first(), QStringLiteral("ADAUSDT"));
        QCOMPARE(symbols.last(), QStringLiteral("ZZZ"));
        // The facets are copied out in this statement, because the decoded value and the reply
        // read from it are temporaries that end with it.
        const ForecastFacets facets =
            *readForecastReply(valueOf(R"({"facets":{"symbols":["ETH","BTC","ETH",7],"timeframes":["1d","15m","","4h","15m"]}})")
                                   .as_object())
                 ->facets;
        // Facets replace the record symbols. The repeated ETH and the number 7 are dropped, and
        // the chosen BTC is not added twice.
        QCOMPARE(offeredForecastSymbols(facets, records, QStringLiteral("BTC")), (QStringList{"BTC", "ETH"}));
        // Order follows duration, not text, which would put 1d before 4h; the empty and repeated
        // entries vanish.
        QCOMPARE(knownTradeTimeframes(facets, records), (QStringList{"15m", "4h", "1d"}));
        QCOMPARE(knownTradeTimeframes(none, records), (QStringList{"1h", "4h"}));
        QCOMPARE(timeframeMinutes(QStringLiteral("x")), 0);
        QCOMPARE(shadowBaselineBookKeys(*records[3].fields), QStringList{"macd:15m&long"});
    }

    void paging()
    {
        // Division rounds up: 23 records at 10 a page need a third page for the last three. No
        // records still give one page.
        QCOMPARE(forecastPageCount(23, 10), 3);
        QCOMPARE(forecastPageCount(120, 50), 3);
        QCOMPARE(forecastPageCount(0, 10), 1);
        // Twelve records make two pages, so page 7 is pulled back to 2; page 0 below is raised to
        // 1.
        QCOMPARE(shownForecastPage(7, forecastPageCount(12, 10)), 2);
        QCOMPARE(shownForecastPage(0, 3), 1);
    }

    void viewStateRoundTrip()
    {
        // Values are set away from the defaults and differ by sub-view, so a lost or swapped entry
        // breaks the equality after the round trip.
        ForecastViewState s;
        s.viewIndex = 2;
        s.symbol = QStringLiteral("BTCUSDT");
        s.horizon = QStringLiteral("15");
        s.tradeTimeframe = QStringLiteral("15m");
        s.readinessByView = {QString(), QStringLiteral("ready"), QString()};
        s.qualityByView = {QStringLiteral("PROMISING"), QString(), QString()};
        s.pageSize = 25;
        s.pageByView = {3, 1, 7};
        const QVariantMap stored = forecastViewStateToVariant(s);
        QCOMPARE(stored.value("viewPages").toList(), (QVariantList{3, 1, 7}));
        QCOMPARE(forecastViewStateFromVariant(stored, true), s);
        // Members always see the first sub-view.
        QCOMPARE(forecastViewStateFromVariant(stored, false).viewIndex, 0);
        // Out-of-range and missing values.
        QVariantMap odd{{"viewIndex", 9}, {"pageSize", 20}, {"viewPages", QVariantList{0, 5000000}},
                        {"readinessByView", QVariantList{"ready"}}, {"symbol", 5}};
        const ForecastViewState restored = forecastViewStateFromVariant(odd, true);
        QCOMPARE(restored.viewIndex, 2);
        QCOMPARE(restored.pageSize, 10);
        QCOMPARE(restored.pageByView, (std::array<int, 3>{1, kForecastMaxPage, 1}));
        QCOMPARE(restored.readinessByView[0], QStringLiteral("ready"));
        QCOMPARE(restored.symbol, QString());
        // An invalid variant, as when nothing was stored, gives the complete default state.
        QCOMPARE(forecastViewStateFromVariant(QVariant(), true), defaultForecastViewState());
    }
};

// The .moc include after this supplies the meta-object code for a Q_OBJECT class declared in a
// source file; Qt Test finds the slots through it.
QV_TEST_CLASS(ForecastFiltersTest)
#include "forecast_filters_test.moc"
