// The strategy signals state: the reading rules of a signal, the strength score, the load and its
// failures, overtaken loads, the filters, counts and sorts, and what is reported to the host.
#include "strategy_signals_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "signals/strategy/strategy_signals_state.h"

#include <QTest>

using namespace testsupport;
using namespace strategytest;

namespace strategy_state_test_parts {

// Gives the shown signals' symbols in list order, written as the reply wrote them, so one
// comparison checks both the filter and the sort. `ETH/USDT` stays as it is and is not shortened
// to `ETH`. The texts are copied out, so the result does not depend on the figures that were
// passed in.
QStringList symbolsOf(const sig::StrategySignalsFigures &figures)
{
    QStringList symbols;
    for (const sig::StrategySignal *signal : figures.shown)
        symbols << signal->symbol;
    return symbols;
}

} // namespace strategy_state_test_parts

using namespace strategy_state_test_parts;

// Drives the state without its widget: each test serves a reply, runs a load to its end and reads
// the figures, while the callbacks write what the state reports into the three lists below. The
// state under test is a local of the test function, so it is gone before cleanup() drops the rig
// whose API and session it was given.
class StrategySignalsStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StrategySignalsRig> rig;
    QList<sig::StrategySignalsViewState> reports;
    QList<bool> loadingReports;
    QStringList linked;

    // Builds a state that has not loaded anything yet, for tests that script several replies or
    // look at a load while it runs. The callbacks capture this object and append to its lists, so
    // the order of the reports can be checked as well as their content.
    std::unique_ptr<sig::StrategySignalsState> state(sig::StrategySignalsViewState initial = {})
    {
        sig::StrategySignalsState::Callbacks callbacks;
        callbacks.onViewStateChanged = [this](const sig::StrategySignalsViewState &v) { reports << v; };
        callbacks.onLoadingChanged = [this](bool loading) { loadingReports << loading; };
        callbacks.setLinkedCoin = [this](const QString &coin) { linked << coin; };
        return std::make_unique<sig::StrategySignalsState>(rig->api, rig->session, initial, callbacks);
    }

    // The short way to a filled state. The reply has to be served before the load starts, and the
    // load is run to its end, so a caller can read the lists and figures at once.
    std::unique_ptr<sig::StrategySignalsState> loaded(const QByteArray &body, sig::StrategySignalsViewState initial = {})
    {
        rig->serve(body);
        auto s = state(initial);
        run(s->loadStrategySignals());
        return s;
    }

private Q_SLOTS:
    // Qt Test uses one object for all the test functions and data rows, so the recorded lists must
    // be emptied here or a report from an earlier test would be counted in the next. Signing in
    // gives the session the token without which a load sends no request.
    void init()
    {
        rig = std::make_unique<StrategySignalsRig>();
        rig->signIn();
        reports.clear();
        loadingReports.clear();
        linked.clear();
    }
    void cleanup() { rig.reset(); }

    // Qt Test feeds these rows to strength() because of the `_data` suffix. A numeric confidence
    // is rounded and held to 0..100. Otherwise the expected values follow 70 * count / minimum,
    // plus 20 when trade-ready and 10 when early, with the same limits.
    void strength_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QByteArray>("minConfirmations");
        QTest::addColumn<int>("expected");
        QTest::newRow("confidence 87.5 rounds up") << QByteArray(R"({"confidence_score":87.5})") << QByteArray() << 88;
        QTest::newRow("confidence 140 clamps") << QByteArray(R"({"confidence_score":140})") << QByteArray() << 100;
        QTest::newRow("confidence -3 clamps") << QByteArray(R"({"confidence_score":-3})") << QByteArray() << 0;
        // The trade-ready flag would add 20 if bonuses applied to a confidence score; the expected
        // 0 shows that they do not.
        QTest::newRow("confidence -0.5 half away") << QByteArray(R"({"confidence_score":-0.5,"trade_ready":true})") << QByteArray() << 0;
        // Numeric text counts as a confidence, and the count is then ignored: three confirmations
        // would have given 100, not 62.
        QTest::newRow("confidence text 61.5") << QByteArray(R"({"confidence_score":"61.5","count":3})") << QByteArray() << 62;
        QTest::newRow("abc, count 1") << QByteArray(R"({"confidence_score":"abc","count":1})") << QByteArray("2") << 35;
        QTest::newRow("abc, count 2") << QByteArray(R"({"confidence_score":"abc","count":2})") << QByteArray("2") << 70;
        // 70 * 3 / 2 is 105, which is cut to 100.
        QTest::newRow("abc, count 3 clamps") << QByteArray(R"({"confidence_score":"abc","count":3})") << QByteArray("2") << 100;
        // With no minimum in the reply, 2 is used, so 70 * 2 / 2 gives 70.
        QTest::newRow("count 2, no minimum") << QByteArray(R"({"count":2})") << QByteArray() << 70;
        QTest::newRow("count 2 ready") << QByteArray(R"({"count":2,"trade_ready":true})") << QByteArray() << 90;
        QTest::newRow("count 2 ready early") << QByteArray(R"({"count":2,"trade_ready":true,"early_signal":1})") << QByteArray() << 100;
        // Both the count and the minimum may come as text: 70 * 1 / 3 is 23.3, rounded to 23.
        QTest::newRow("minimum as text 3") << QByteArray(R"({"count":"1"})") << QByteArray("\"3\"") << 23;
        QTest::newRow("minimum not a number") << QByteArray(R"({"count":1})") << QByteArray("\"x\"") << 35;
        // A minimum of 0 must not be divided by. The count part becomes 0, and the rows after this
        // one show that the bonuses still apply: 10, 20, and 30 for both.
        QTest::newRow("minimum 0") << QByteArray(R"({"count":5})") << QByteArray("0") << 0;
        QTest::newRow("minimum 0, early") << QByteArray(R"({"count":5,"early_signal":true})") << QByteArray("0") << 10;
        QTest::newRow("minimum 0, ready") << QByteArray(R"({"count":5,"trade_ready":"true"})") << QByteArray("0") << 20;
        QTest::newRow("minimum 0, both") << QByteArray(R"({"count":5,"trade_ready":1,"early_signal":"1"})") << QByteArray("0") << 30;
    }
    // Scored from a served reply, so the reply's min_confirmations is read as the backend sends it.
    void strength()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QByteArray, minConfirmations);
        QFETCH(int, expected);
        // The body is put together as text so that each row controls the exact JSON type of its
        // values. An empty minimum leaves the key out altogether, which is a different case from
        // sending 0 or text.
        QByteArray body = "{\"upcoming\":[" + signal + "]";
        if (!minConfirmations.isEmpty())
            body += ",\"min_confirmations\":" + minConfirmations;
        body += "}";
        auto s = loaded(body);
        // The size check comes first because a failed QCOMPARE leaves the function, so front() is
        // not reached on an empty list.
        QCOMPARE(s->list(sig::StrategySignalCategory::upcoming).size(), size_t(1));
        QCOMPARE(s->list(sig::StrategySignalCategory::upcoming).front().strength, expected);
    }

    // Numbers count as true when they are not zero, while text counts only as `true` in any letter
    // case or as exactly `1`. Text is neither trimmed nor parsed as a number, which is why `"1.0"`
    // and `" true"` are false although the number 0.5 is true.
    void flags_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("\"TRUE\"") << QByteArray("\"TRUE\"") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("0.5") << QByteArray("0.5") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("\"1\"") << QByteArray("\"1\"") << true;
        QTest::newRow("\"yes\"") << QByteArray("\"yes\"") << false;
        QTest::newRow("\"1.0\"") << QByteArray("\"1.0\"") << false;
        QTest::newRow("\" true\"") << QByteArray("\" true\"") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("list") << QByteArray("[1]") << false;
    }
    void flags()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        const json::Object object = objectOf("{\"trade_ready\":" + value + "}");
        QCOMPARE(sig::isTruthyFlag(object.if_contains("trade_ready")), expected);
        // The null pointer stands for a key that the object does not hold, so callers can pass a
        // lookup result without checking it first.
        QCOMPARE(sig::isTruthyFlag(nullptr), false);
    }

    // The first field that is present and not null decides, with `direction` ahead of `trend`. An
    // unknown word still decides: `SIDEWAYS` gives NEUTRAL and the LONG in `trend` is not looked
    // at. Letter case does not matter, but surrounding spaces do.
    void directions_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("expected");
        QTest::newRow("long") << QByteArray(R"({"direction":"long"})") << "BULLISH";
        QTest::newRow("trend SHORT") << QByteArray(R"({"trend":"SHORT"})") << "BEARISH";
        QTest::newRow("htf bearish") << QByteArray(R"({"htf_direction":"bearish"})") << "BEARISH";
        QTest::newRow("direction first") << QByteArray(R"({"direction":"SIDEWAYS","trend":"LONG"})") << "NEUTRAL";
        QTest::newRow("null skipped") << QByteArray(R"({"direction":null,"trend":"bullish"})") << "BULLISH";
        QTest::newRow("absent") << QByteArray(R"({})") << "NEUTRAL";
        QTest::newRow("padded") << QByteArray(R"({"direction":" LONG"})") << "NEUTRAL";
    }
    void directions()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QString, expected);
        QCOMPARE(sig::normalizedSignalDirection(objectOf(signal)), expected);
    }

    // Symbols, their labels and the view state's map form.
    void symbolsAndViewState()
    {
        // The base symbol is the part before the slash, so both spellings of a coin lead to the
        // same filter option.
        QCOMPARE(sig::baseSymbolOf(objectOf(R"({"symbol":"BTC/USDT"})")), QStringLiteral("BTC"));
        QCOMPARE(sig::baseSymbolOf(objectOf(R"({"symbol":"BTC"})")), QStringLiteral("BTC"));
        QCOMPARE(sig::baseSymbolOf(objectOf(R"({})")), QString());
        // The label trims the text and adds the quote coin only where it is missing; empty text
        // stays empty and does not turn into a bare `/USDT`.
        QCOMPARE(sig::strategySymbolLabel(QStringLiteral(" BTC ")), QStringLiteral("BTC/USDT"));
        QCOMPARE(sig::strategySymbolLabel(QStringLiteral("BTC/USDT")), QStringLiteral("BTC/USDT"));
        QCOMPARE(sig::strategySymbolLabel(QString()), QString());
        // All six fields are moved off their defaults, so a field lost on the way through the map
        // would make the comparison below fail.
        sig::StrategySignalsViewState view;
        view.tradeReadyOnly = true;
        view.minStrength = 70;
        view.direction = QStringLiteral("BEARISH");
        view.symbol = QStringLiteral("ETH");
        view.category = sig::StrategySignalCategory::mega;
        view.sort = sig::StrategySignalSort::newest;
        const QVariantMap map = view.toVariant();
        // QVariantMap keeps its keys sorted, so the expected list is alphabetical and does not
        // follow the order of the fields.
        QCOMPARE(map.keys(), (QStringList{"category", "direction", "minStrength", "sort", "symbol", "tradeReadyOnly"}));
        QCOMPARE(map.value("category").toString(), QStringLiteral("mega"));
        QCOMPARE(sig::StrategySignalsViewState::fromVariant(map), view);
        // A host with nothing stored passes an empty variant, and that has to give the default
        // view.
        QCOMPARE(sig::StrategySignalsViewState::fromVariant(QVariant()), sig::StrategySignalsViewState());
    }

    // One load of the fixture: the request, the lists with their odd elements skipped, the
    // options and the loading reports after the frame.
    void loadsTheReply()
    {
        rig->serve(StrategySignalsRig::fixture());
        auto s = state();
        run(s->loadStrategySignals());
        const QList<RecordedRequest> requests = rig->backend.requestsTo(kPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer tok-strategy"));
        QVERIFY(requests.first().query.isEmpty());
        QVERIFY(s->hasReply() && !s->hasError() && !s->loading());
        QCOMPARE(s->list(sig::StrategySignalCategory::mega).size(), size_t(2));
        QCOMPARE(s->list(sig::StrategySignalCategory::superSignal).size(), size_t(3));
        QCOMPARE(s->list(sig::StrategySignalCategory::upcoming).size(), size_t(3));
        QCOMPARE(s->lastUpdated(), std::optional<QString>(QStringLiteral("2024-05-02 08:01:00")));
        const sig::StrategySignalsFigures figures = s->figures();
        // The options are gathered from all three lists and not just the open one, reduced to base
        // symbols, sorted and without duplicates: eight signals give six options.
        QCOMPARE(figures.symbolOptions, (QStringList{"ADA", "BTC", "DOGE", "ETH", "SOL", "XRP"}));
        // Up Coming under "strongest": ETH/USDT 80, DOGE 70, XRP 0.
        QCOMPARE(symbolsOf(figures), (QStringList{"ETH/USDT", "DOGE", "XRP"}));
        // The loading reports can arrive after the load itself has ended, hence the retrying
        // comparison.
        QTRY_COMPARE(loadingReports, (QList<bool>{true, false}));
        // Applying a reply is not a settings change, so the host must not be sent a view state for
        // it.
        QVERIFY(reports.isEmpty());
    }

    // The record's null and type rules: null reads as absent, numbers and flags as their text.
    void signalRecord_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("expected");  // symbol|timeframe|price|confidence|times|skew|rsi cross
        QTest::newRow("nulls") << QByteArray(R"({"symbol":null,"timeframe":null,"price":null,"confidence_score":null,
            "scanner_timestamp":null,"htf_timestamp":null,"source_skew_seconds":null,"rsi_value":null})")
                               << "|-|-|-|-|-|-";
        // Numbers are kept as their text, except the confidence, which is rounded: 71.5 becomes
        // 72. The time part holds two values, so `1714550400,-` means a scanner time without an
        // htf time.
        QTest::newRow("numbers") << QByteArray(R"({"symbol":7,"timeframe":4,"price":1.5,"confidence_score":71.5,
            "scanner_timestamp":1714550400,"source_skew_seconds":3,"rsi_value":61.27,"rsi_cross_candles_ago":2})")
                                 << "7|4|1.5|72|1714550400,-|3|61.27,2";
        QTest::newRow("texts") << QByteArray(R"({"symbol":"BTC/USDT","timeframe":"1h","price":"n/a","confidence_score":"x",
            "htf_timestamp":"t","rsi_value":"61","rsi_cross_candles_ago":0})")
                               << "BTC/USDT|1h|n/a|-|-,t|-|-";
        // The cross needs a real number of candles; `true` does not pass for 1 here, although it
        // would count as a set flag elsewhere.
        QTest::newRow("flag and list") << QByteArray(R"({"symbol":true,"price":[1],"rsi_value":50,"rsi_cross_candles_ago":true})")
                                       << "true|-|[1]|-|-|-|-";
    }
    void signalRecord()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QString, expected);
        const sig::StrategySignal r = signalOf(signal);
        const auto text = [](const std::optional<QString> &t) { return t.value_or(QStringLiteral("-")); };
        // The time part is a single `-` only when both times are missing. With one of them
        // present, both places are written, so the row shows which one was filled.
        QStringList parts{r.symbol, text(r.timeframe), r.price.isAbsent() ? QStringLiteral("-") : r.price.text(),
                          text(r.confidence), r.scannerTime || r.htfTime ? text(r.scannerTime) + ',' + text(r.htfTime) : "-",
                          text(r.sourceSkew),
                          r.rsiCross ? QString::number(r.rsiCross->first) + ',' + QString::number(r.rsiCross->second) : "-"};
        QCOMPARE(parts.join('|'), expected);
        // The reply's update time follows the same rule as the record fields: a number is taken as
        // its text.
        QCOMPARE(sig::readStrategySignalsReply(objectOf(R"({"last_updated":12})")).lastUpdated, std::optional<QString>("12"));
    }

    void oddLists()
    {
        // Bad data is dropped piece by piece: of the four `mega` elements only the object stays,
        // and a value that is not a list reads as an empty list. The load as a whole still counts
        // as a reply.
        auto s = loaded(R"({"mega":[1,"x",null,{"symbol":"BTC"}],"super":{"symbol":"ETH"},"upcoming":"none"})");
        QCOMPARE(s->list(sig::StrategySignalCategory::mega).size(), size_t(1));
        QVERIFY(s->list(sig::StrategySignalCategory::superSignal).empty());
        QVERIFY(s->list(sig::StrategySignalCategory::upcoming).empty());
        QCOMPARE(s->lastUpdated(), std::nullopt);
        // This flag concerns the open category, which is Up Coming by default, so it is set even
        // though `mega` holds a signal.
        QVERIFY(s->figures().currentRawEmpty);
    }

    // A chosen symbol missing from a reply filters as "ALL" and applies again when a later
    // reply holds it.
    void symbolVanishesAndReturns()
    {
        sig::StrategySignalsViewState initial;
        initial.symbol = QStringLiteral("DOGE");
        // The replies are handed out in request order, one for each of the three loads below.
        rig->backend.onSequence("GET", kPath,
                                {FakeResponse::json(200, StrategySignalsRig::fixture()),
                                 FakeResponse::json(200, R"({"upcoming":[{"symbol":"XRP"},{"symbol":"ETH"}]})"),
                                 FakeResponse::json(200, StrategySignalsRig::fixture())});
        auto s = state(initial);
        run(s->loadStrategySignals());
        QCOMPARE(s->figures().symbolFilter, QStringLiteral("DOGE"));
        QCOMPARE(symbolsOf(s->figures()), QStringList{"DOGE"});
        run(s->loadStrategySignals());
        // The choice itself is kept while the filter falls back. Overwriting it with `ALL` here
        // would lose DOGE for the third load.
        QCOMPARE(s->view().symbol, QStringLiteral("DOGE"));
        QCOMPARE(s->figures().symbolFilter, QStringLiteral("ALL"));
        // Neither signal has a count, so both score 0 and the tie leaves them in reply order.
        QCOMPARE(symbolsOf(s->figures()), (QStringList{"XRP", "ETH"}));
        run(s->loadStrategySignals());
        QCOMPARE(symbolsOf(s->figures()), QStringList{"DOGE"});
    }

    void confirmedSetupCategory_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("minStrength");
        QTest::addColumn<QString>("expected");
        // With the default minimum of 2 these score 90 (70 plus 20 for trade-ready) and 70. That
        // makes 95 in the last row enough to remove both.
        const QByteArray ready = R"({"symbol":"BTC","count":2,"trade_ready":true})";
        const QByteArray plain = R"({"symbol":"BTC","count":2})";
        // Super and Up Coming tie with two ready signals each, and the earlier category wins.
        QTest::newRow("0/2/2 picks Super") << QByteArray("{\"mega\":[" + plain + "],\"super\":[" + ready + "," + ready
                                                         + "],\"upcoming\":[" + ready + "," + ready + "]}")
                                           << 0 << "superSignal";
        QTest::newRow("1/0/2 picks Up Coming") << QByteArray("{\"mega\":[" + ready + "],\"upcoming\":[" + ready + "," + ready + "]}")
                                               << 0 << "upcoming";
        QTest::newRow("none ready stays") << QByteArray("{\"mega\":[" + plain + "],\"super\":[" + plain + "]}") << 0 << "mega";
        // The one ready signal scores 90, below 95, so nothing is left to count and the open
        // category stays. The pick therefore respects the strength filter.
        QTest::newRow("strength removes all") << QByteArray("{\"super\":[" + ready + "]}") << 95 << "mega";
    }
    // "Confirmed setup": trade-ready only and the category with most trade-ready signals; then
    // "Bullish" turns trade-ready off.
    void confirmedSetupCategory()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, minStrength);
        QFETCH(QString, expected);
        sig::StrategySignalsViewState initial;
        // Starting from `mega` rather than the default lets the rows tell staying put from a move
        // to Up Coming.
        initial.category = sig::StrategySignalCategory::mega;
        initial.minStrength = minStrength;
        auto s = loaded(body, initial);
        s->selectStrategyDirectionTile(QStringLiteral("TRADE_READY"));
        QVERIFY(s->view().tradeReadyOnly);
        QCOMPARE(s->view().direction, QStringLiteral("ALL"));
        QCOMPARE(sig::categoryName(s->view().category), expected);
        s->selectStrategyDirectionTile(QStringLiteral("BULLISH"));
        QVERIFY(!s->view().tradeReadyOnly);
        QCOMPARE(s->view().direction, QStringLiteral("BULLISH"));
        // The first tile changes the flag and, in some rows, the category too, yet each selection
        // must reach the host as a single report.
        QCOMPARE(reports.size(), 2);
    }

    // Newest first by the timestamp text, missing timestamps last; ties keep the reply order.
    void sortOrders()
    {
        sig::StrategySignalsViewState initial;
        initial.sort = sig::StrategySignalSort::newest;
        // C3 has only an htf time and still sorts first, so that time stands in for a missing
        // scanner time. b2 and D4 share a timestamp, and A1 and A0 have none; both pairs keep the
        // reply order.
        auto s = loaded(R"({"upcoming":[
            {"symbol":"A1","count":1},
            {"symbol":"b2","scanner_timestamp":"2024-05-01T23:00"},
            {"symbol":"C3","htf_timestamp":"2024-05-02T08:00"},
            {"symbol":"A0","count":1},
            {"symbol":"D4","scanner_timestamp":"2024-05-01T23:00"}]})", initial);
        QCOMPARE(symbolsOf(s->figures()), (QStringList{"C3", "b2", "D4", "A1", "A0"}));
        s->selectSort(sig::StrategySignalSort::symbol);
        // The comparison is case-sensitive, so the lower-case `b2` comes after every upper-case
        // symbol.
        QCOMPARE(symbolsOf(s->figures()), (QStringList{"A0", "A1", "C3", "D4", "b2"}));
        s->selectSort(sig::StrategySignalSort::strongest);
        // A1 and A0 have one confirmation of the default two and score 35; the other three score
        // 0.
        QCOMPARE(symbolsOf(s->figures()), (QStringList{"A1", "A0", "b2", "C3", "D4"}));
        // An empty choice is ignored by the sort and the strength. The two reports are those of
        // the sort changes above, and the sort given at construction was not reported either.
        s->selectSort(std::nullopt);
        s->selectMinStrength(std::nullopt);
        QCOMPARE(reports.size(), 2);
    }

    // Tiles count symbol and strength only; segments and the shown list apply every filter.
    void countsUnderFilters()
    {
        auto s = loaded(StrategySignalsRig::fixture());
        auto f = s->figures();
        // Bullish, bearish and mixed split the total (4 + 3 + 1 = 8). Trade-ready cuts across them
        // and is not part of that sum.
        QCOMPARE(f.summaryAll, 8);
        QCOMPARE(f.summaryBullish, 4);
        QCOMPARE(f.summaryBearish, 3);
        QCOMPARE(f.summaryMixed, 1);
        QCOMPARE(f.summaryTradeReady, 3);
        QCOMPARE(f.categoryCounts, (std::array<int, 3>{2, 3, 3}));
        s->selectStrategyDirectionTile(QStringLiteral("BEARISH"));
        s->selectMinStrength(70);
        f = s->figures();
        // The total stays at 6 although Bearish is chosen, because the tiles ignore the direction;
        // only the minimum of 70 took signals away.
        QCOMPARE(f.summaryAll, 6);       // XRP 0 and SOL 55 removed
        QCOMPARE(f.summaryBullish, 3);
        QCOMPARE(f.summaryTradeReady, 2);
        // The segments do apply the direction: one bearish signal of enough strength is left in
        // each category.
        QCOMPARE(f.categoryCounts, (std::array<int, 3>{1, 1, 1}));
        // DOGE scores exactly 70, so the minimum is inclusive.
        QCOMPARE(symbolsOf(f), QStringList{"DOGE"});
        // The flag looks at the list before filtering, which separates an empty reply from filters
        // that match nothing.
        QVERIFY(!f.currentRawEmpty);
        s->selectStrategySymbol(QStringLiteral("BTC"));
        f = s->figures();
        QCOMPARE(f.summaryAll, 2);       // BTC/USDT and btc
        // Bearish and the minimum of 70 are still in force, so one of the two BTC signals is
        // counted. It is not in Up Coming, and the shown list is empty.
        QCOMPARE(f.categoryCounts, (std::array<int, 3>{0, 1, 0}));
        QVERIFY(f.shown.empty());
        s->selectStrategyDirectionTile(QStringLiteral("MIXED"));
        s->selectMinStrength(0);
        // Unlike the sort and the strength, an empty symbol is a real choice: it goes back to all
        // symbols. It is not passed on as a linked coin, so the list below holds BTC alone.
        s->selectStrategySymbol(std::nullopt);
        QCOMPARE(s->figures().categoryCounts, (std::array<int, 3>{0, 1, 0}));
        QCOMPARE(linked, QStringList{"BTC"});
    }

    // Every settings change reports all six fields; the legend and the cards report nothing.
    void reportsSixFields()
    {
        auto s = loaded(StrategySignalsRig::fixture());
        // Five settings are changed in turn, each giving one report. The two toggles after them
        // must leave that number at 5.
        s->selectCategory(sig::StrategySignalCategory::mega);
        s->selectStrategySymbol(QStringLiteral("ETH"));
        s->selectSort(sig::StrategySignalSort::symbol);
        s->selectMinStrength(50);
        s->selectStrategyDirectionTile(QStringLiteral("TRADE_READY"));
        s->toggleLegend();
        s->toggleExpanded(QStringLiteral("mega:ETH:null:2024-05-01T10:00:00Z"));
        QCOMPARE(reports.size(), 5);
        sig::StrategySignalsViewState expected;
        expected.tradeReadyOnly = true;
        expected.minStrength = 50;
        expected.symbol = QStringLiteral("ETH");
        expected.category = sig::StrategySignalCategory::mega;
        expected.sort = sig::StrategySignalSort::symbol;
        QCOMPARE(reports.last(), expected);
        // An earlier report is checked too: the symbol change carries the category chosen before
        // it, so a report is the full view and not just the changed field.
        QCOMPARE(reports.at(1).symbol, QStringLiteral("ETH"));
        QCOMPARE(reports.at(1).category, sig::StrategySignalCategory::mega);
        QVERIFY(!s->showLegend());
        QVERIFY(s->isExpanded(QStringLiteral("mega:ETH:null:2024-05-01T10:00:00Z")));
        // `ALL` clears the filter but is not a coin, so the link must not receive it.
        s->selectStrategySymbol(QStringLiteral("ALL"));
        QCOMPARE(linked, QStringList{"ETH"});
    }

    // Two loads where the first answers last: only the newest applies its reply and clears the
    // loading flag.
    void overtakenLoads()
    {
        // The first request is answered after 600 ms and the second at once, which makes the
        // replies arrive in reverse order.
        rig->backend.onSequence("GET", kPath,
                                {[] {
                                     auto r = FakeResponse::json(200, R"({"upcoming":[{"symbol":"OLD"}]})");
                                     r.delayMs = 600;
                                     return r;
                                 }(),
                                 FakeResponse::json(200, R"({"upcoming":[{"symbol":"NEW"}]})")});
        auto s = state();
        auto first = s->loadStrategySignals();
        // Waiting until the backend has counted the first request ties the slow reply to the first
        // load. Without it the two loads could swap replies.
        QTRY_COMPARE(rig->backend.countOf(kPath), 1);
        auto second = s->loadStrategySignals();
        run(std::move(second));
        QCOMPARE(symbolsOf(s->figures()), QStringList{"NEW"});
        QVERIFY(!s->loading());
        // The old load is still run to its end, so its reply really arrives and has its chance to
        // overwrite NEW.
        run(std::move(first));
        QCOMPARE(symbolsOf(s->figures()), QStringList{"NEW"});
        // The revision moves once for each reply applied; 2 would mean that the overtaken reply
        // got through.
        QCOMPARE(s->replyRevision(), 1);
        QTRY_COMPARE(loadingReports.last(), false);
    }

    // The first load to end does not clear the flag while a newer one runs.
    void olderLoadEndingFirst()
    {
        // Here the replies come in order, a failure after 300 ms and a success after 900 ms, so
        // the first load ends while the second is still waiting.
        rig->backend.onSequence("GET", kPath,
                                {[] {
                                     auto r = FakeResponse::json(500, R"({"detail":"down"})");
                                     r.delayMs = 300;
                                     return r;
                                 }(),
                                 [] {
                                     auto r = FakeResponse::json(200, R"({"upcoming":[{"symbol":"NEW"}]})");
                                     r.delayMs = 900;
                                     return r;
                                 }()});
        auto s = state();
        auto first = s->loadStrategySignals();
        QTRY_COMPARE(rig->backend.countOf(kPath), 1);
        auto second = s->loadStrategySignals();
        run(std::move(first));
        QVERIFY(s->loading());
        // The failure belongs to an overtaken load and must not show as an error while the newer
        // load can still succeed.
        QVERIFY(!s->hasError());
        run(std::move(second));
        QVERIFY(!s->loading());
        QCOMPARE(symbolsOf(s->figures()), QStringList{"NEW"});
    }

    // A first load that fails sets the error with no reply; the next succeeds; a failed reload
    // keeps the reply with the error set until a load succeeds.
    void failures()
    {
        // The third reply has status 200 and is valid JSON, but it is a list and not an object, so
        // it has to count as a failed load.
        rig->backend.onSequence("GET", kPath,
                                {FakeResponse::json(503, R"({"detail":"busy"})"),
                                 FakeResponse::json(200, StrategySignalsRig::fixture()),
                                 FakeResponse::text(200, "[1,2]", "application/json"),
                                 FakeResponse::json(200, StrategySignalsRig::fixture())});
        auto s = state();
        run(s->loadStrategySignals());
        QVERIFY(s->hasError() && !s->hasReply() && !s->loading());
        run(s->loadStrategySignals());
        QVERIFY(!s->hasError() && s->hasReply());
        run(s->loadStrategySignals());
        QVERIFY(s->hasError() && s->hasReply());
        // The signals of the last good reply stay readable after the failed reload, so the lists
        // can still be shown beside the error.
        QCOMPARE(s->list(sig::StrategySignalCategory::upcoming).size(), size_t(3));
        run(s->loadStrategySignals());
        QVERIFY(!s->hasError());
    }

    // Without a token: no request, no error, not loading.
    void withoutToken()
    {
        // init() has already signed in, so the token is taken away again before the state is made.
        rig->session.setToken(QString());
        rig->serve(StrategySignalsRig::fixture());
        auto s = state();
        run(s->loadStrategySignals());
        QCOMPARE(rig->backend.countOf(kPath), 0);
        QVERIFY(!s->hasError() && !s->hasReply() && !s->loading());
        // The flag is still raised and lowered even though nothing is sent, so a host waiting for
        // the end of loading is released.
        QTRY_COMPARE(loadingReports, (QList<bool>{true, false}));
    }

    // A load that ends after dispose changes nothing and reports nothing.
    void disposedDuringLoad()
    {
        // The 200 ms delay keeps the reply out until dispose() has been called.
        rig->serve(StrategySignalsRig::fixture(), 200);
        auto s = state();
        auto load = s->loadStrategySignals();
        s->dispose();
        run(std::move(load));
        QVERIFY(!s->hasReply());
        // Delivers reports that are still queued; without this a late `false` would go unnoticed
        // by the check below.
        QCoreApplication::processEvents();
        // Only the end of loading is ruled out. The `true` from the start of the load may have
        // been reported before the disposal.
        QVERIFY(!loadingReports.contains(false));
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included in that same file, which
// is why the include has to stay below the class.
QV_TEST_CLASS(StrategySignalsStateTest)
#include "strategy_signals_state_test.moc"
