// Older history of Scanner Signal Insights: the request and its guards on an injected clock, the
// merge, the lanes' density carried over, and the drags that ask for it.
#include "scanner_insights_rig.h"

#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "plot/view_transform.h"
#include "signals/insights/scanner_insights_lanes_view.h"
#include "ui/theme.h"

#include <QTest>

using namespace testsupport;
using namespace insightstest;

namespace historytest {

// Checks how older readings are fetched and joined to those already loaded. Most tests load a
// first reply through a real widget, swap the reply the fake backend serves, trigger the state's
// older-history request and then look at the query, the row count or the lanes' zoom. Requests are
// counted from the start of the test, so index 0 is the first load and index 1 the first older
// page. Time for the throttle comes from the rig's clock, which tests advance by hand. The merge
// tests need no widget and call the merge function on rows they build.
const QByteArray kAvailable = R"({"available_timeframes": ["5m", "15m", "1h", "4h", "5m", ""]})";

// `count` 5m readings ending `minutesBefore` minutes before the first loaded one.
json::Array olderReadings(int count, int minutesBefore = 5)
{
    json::Array rows;
    // Counts down so that the rows come out oldest first: with a count of 3 and the default offset
    // they lie at -15, -10 and -5 minutes.
    for (int i = count; i >= 1; --i)
        rows.emplace_back(insightsReading("5m", -minutesBefore - (i - 1) * 5, "BEARISH", 50));
    return rows;
}

// Dereferences the reply, so call it once a load has finished.
int rowCount(const sig::ScannerSignalAnalysisState &state)
{
    return int(sig::scannerAnalysisRows(*state.reply()).size());
}

} // namespace historytest

using namespace historytest;

// A new rig for each test keeps request counts, clock and preferences from carrying over.
class ScannerInsightsHistoryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerInsightsRig> rig;

    sig::ScannerSignalAnalysisWidget *loaded(const QByteArray &extra = kAvailable)
    {
        rig->serve(insightsReply(QStringLiteral("BTC"), insightsReadings(), extra));
        sig::ScannerSignalAnalysisWidget *w = rig->show(rig->params());
        // Waits for the reply as well as the end of loading, since "not loading" may also hold
        // before the load has begun.
        QTest::qWaitFor([w] { return w->state().reply() != nullptr && !w->state().loading(); }, 10000);
        pump(50);
        return w;
    }
    // Returns at once when nothing is in flight, including before a request has started. Tests
    // therefore wait for the request count or the loading flag first, and call this for the end of
    // the fetch. False means the 10 s ran out.
    bool settled(sig::ScannerSignalAnalysisState &state) const
    {
        return QTest::qWaitFor([&state] { return !state.loadingOlder(); }, 10000);
    }

private Q_SLOTS:
    void init()
    {
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<ScannerInsightsRig>();
        rig->signIn();
        // Two hours after the first loaded reading: 1765965600000 - 1765958400000 = 7200000 ms.
        rig->clock.now = 1765965600000;
    }
    void cleanup() { rig.reset(); }

    // The query, the throttle and the merge: two triggers 0.5 s apart start one request, a third
    // 1.2 s after the first another.
    void requestThrottleAndMerge()
    {
        sig::ScannerSignalAnalysisWidget *w = loaded();
        sig::ScannerSignalAnalysisState &state = w->state();
        const int before = rowCount(state);
        // Served after the first load, so the next request gets this page.
        rig->serve(insightsReply(QStringLiteral("BTC"), olderReadings(3)));
        state.requestOlderHistory();
        QTRY_COMPARE(int(rig->requests().size()), 2);
        // The cursor is the time of the oldest row held, not the clock's time.
        QCOMPARE(rig->queryOf(1, "before_time_ms"), QStringLiteral("1765958400000"));
        QCOMPARE(rig->queryOf(1, "window_hours"), rig->queryOf(0, "window_hours"));
        QCOMPARE(rig->queryOf(1, "symbol"), QStringLiteral("BTC"));
        QCOMPARE(rig->queryOf(1, "timezone"), QStringLiteral("Asia/Kuala_Lumpur"));
        QVERIFY(settled(state));
        // The three older rows lie 15, 10 and 5 minutes before the first loaded one, so none
        // shares a key with a loaded row and all are added.
        QCOMPARE(rowCount(state), before + 3);
        // Sorted by time: the older rows come first.
        QCOMPARE(sig::scannerAnalysisRows(*state.reply()).front()->at("timestamp_ms").to_number<qint64>(),
                 1765958400000 - 15 * 60000);
        QVERIFY(state.hasMoreHistory());

        rig->clock.now += 500;
        state.requestOlderHistory();
        // Time for an unwanted request to arrive; the count has to stay at 2.
        pump(100);
        QCOMPARE(int(rig->requests().size()), 2);
        // Now 1.2 s after the request that started but 0.7 s after the refused trigger: the
        // throttle runs from the former, and a refused trigger does not extend it.
        rig->clock.now += 700;
        state.requestOlderHistory();
        QTRY_COMPARE(int(rig->requests().size()), 3);
        // The cursor follows the merge: 15 minutes earlier than before, at 1765957500000.
        QCOMPARE(rig->queryOf(2, "before_time_ms"), QString::number(1765958400000 - 15 * 60000));
        QVERIFY(settled(state));
    }

    void emptyPageStopsPaging()
    {
        sig::ScannerSignalAnalysisWidget *w = loaded();
        sig::ScannerSignalAnalysisState &state = w->state();
        // The flag claims there is more, yet the page has no rows. The empty page wins, otherwise
        // the same cursor would be asked for again and again.
        rig->serve(R"({"data": [], "has_more_history": true})");
        state.requestOlderHistory();
        QTRY_COMPARE(int(rig->requests().size()), 2);
        QVERIFY(settled(state));
        QVERIFY(!state.hasMoreHistory());
        // Moves well past the throttle, so the refusal below can come from the ended paging alone.
        rig->clock.now += 5000;
        state.requestOlderHistory();
        pump(100);
        QCOMPARE(int(rig->requests().size()), 2);
        // A fresh load pages again.
        rig->serve(insightsReply(QStringLiteral("BTC"), insightsReadings(), kAvailable));
        state.requestLoad();
        QTRY_COMPARE(int(rig->requests().size()), 3);
        QTRY_VERIFY(state.hasMoreHistory());
    }

    // The times are digits in quotes. Such rows still load, but they give no oldest time to use as
    // a cursor, so the trigger sends nothing and the count stays at the first load.
    void noNumericTimeNoRequest()
    {
        json::Array rows = insightsReadings();
        for (json::Value &v : rows)
            v.as_object()["timestamp_ms"] = "1765958400000";
        rig->serve(insightsReply(QStringLiteral("BTC"), rows, kAvailable));
        sig::ScannerSignalAnalysisWidget *w = rig->show(rig->params());
        QTRY_VERIFY(w->state().reply() != nullptr && !w->state().loading());
        w->state().requestOlderHistory();
        pump(100);
        QCOMPARE(int(rig->requests().size()), 1);
    }

    // A fresh load during the request: its reply is dropped.
    void freshLoadDuringRequest()
    {
        sig::ScannerSignalAnalysisWidget *w = loaded();
        sig::ScannerSignalAnalysisState &state = w->state();
        // The reply is held back so that the fresh load can begin while this request is still
        // open.
        rig->serve(insightsReply(QStringLiteral("BTC"), olderReadings(4)), 400);
        state.requestOlderHistory();
        QTRY_VERIFY(state.loadingOlder());
        // The older request must have reached the backend before the served reply is swapped, or
        // it would be answered with the fresh rows.
        QTRY_COMPARE(int(rig->requests().size()), 2);
        rig->serve(insightsReply(QStringLiteral("BTC"), insightsReadings(1), kAvailable));
        state.requestLoad();
        QVERIFY(settled(state));
        QTRY_VERIFY(!state.loading());
        // Just the fresh rows remain; the four older ones were not merged into the new reply.
        QCOMPARE(rowCount(state), int(insightsReadings(1).size()));
    }

    void mergeKeepsCurrentRows()
    {
        json::Array current;
        current.emplace_back(insightsReading("15m", 0, "BULLISH", 80));
        current.emplace_back(insightsReading("5m", 0, "BULLISH", 80));
        json::Array older;
        older.emplace_back(insightsReading("15m", 0, "BEARISH", 10));  // same key as a current row
        older.emplace_back(insightsReading("1h", -60, "BEARISH", 10));
        json::Object noTime;
        noTime["timeframe"] = "5m";
        noTime["timestamp"] = "x";
        older.emplace_back(noTime);
        // The merge works on pointers into the two arrays, so both have to outlive its result.
        const sig::ScannerHistoryMerge merge =
            sig::mergeScannerHistoryRows(sig::scannerAnalysisRows(older), sig::scannerAnalysisRows(current));
        const std::vector<const json::Object *> &merged = merge.rows;
        // Three older and two current rows, less the one 15m row whose key is in both.
        QCOMPARE(int(merged.size()), 4);
        QCOMPARE(merged[0]->at("timestamp").as_string(), "x");  // not a number: time 0
        QCOMPARE(merged[1]->at("timeframe").as_string(), "1h");
        QCOMPARE(merged[2]->at("timeframe").as_string(), "5m");  // ties by timeframe rank
        QCOMPARE(merged[3]->at("timeframe").as_string(), "15m");
        QCOMPARE(merged[3], &current[0].as_object());  // the current row wins, itself, not a copy
        // The two times are -60 and 0 minutes; the 5m and 15m rows share the latter.
        QCOMPARE(sig::distinctHistoryTimes(merged), 2);
        QCOMPARE(merge.currentTimes, 1);
        QCOMPARE(merge.mergedTimes, 2);  // the row without a numeric time counts for none
    }

    // A timestamp_ms beyond the integers is no time (it was cast to one, which is undefined).
    void timesBeyondTheIntegers()
    {
        json::Array rows;
        rows.emplace_back(insightsReading("5m", 5, "BULLISH", 80));
        // Both signs lie outside a 64-bit integer, which ends near 9.2e18. Had the negative one
        // been taken as a time, it would have become the oldest and so the cursor.
        for (const double beyond : {1e20, -1e20}) {
            json::Object row = insightsReading("15m", 0, "BULLISH", 80);
            row["timestamp_ms"] = beyond;
            rows.emplace_back(std::move(row));
        }
        const std::vector<const json::Object *> read = sig::scannerAnalysisRows(rows);
        QCOMPARE(sig::distinctHistoryTimes(read), 1);
        // The 5m reading at +5 minutes is the sole row with a usable time.
        QCOMPARE(sig::oldestHistoryTime(read), std::optional<qint64>(1765958400000 + 5 * 60000));
        QCOMPARE(sig::mergeScannerHistoryRows(read, {}).mergedTimes, 1);
    }

    // Rows written "time/timeframe/id": a bare time is an integer timestamp_ms, one in quotes a text,
    // "-" none (the timestamp text "x" then keys it). The order comes back as the ids.
    void mergeOrder_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("mergedTimes");
        QTest::addColumn<int>("currentTimes");
        // Time decides first, then the timeframe's rank: at 5 the 5m row b precedes the 1h row c,
        // and at 10 the 5m row d precedes the 15m row a.
        QTest::newRow("unsorted") << "10/15m/a 5/5m/b" << "10/5m/d 5/1h/c" << "b c d a" << 2 << 2;
        // c replaces a and d replaces b, each in the place of the row it replaces. The two unknown
        // timeframes rank alike, so that order stands.
        QTest::newRow("equal keys: the later row in the first one's place")
            << "5/zz/a 5/yy/b 5/zz/c" << "5/yy/d" << "c d" << 1 << 1;
        // Duplicates collapse even with no older rows: b takes over from a, then sorts after c
        // because 7 is later than 3.
        QTest::newRow("equal keys within the current rows") << "" << "7/5m/a 7/5m/b 3/5m/c" << "c b" << 2 << 2;
        // c replaces a because the text and the integer give the same key. Times 5 and 6 remain,
        // one of them among the current rows.
        QTest::newRow("a text time keys as its digits") << "\"5\"/5m/a 6/5m/b" << "5/5m/c" << "c b" << 2 << 1;
        // Without a time, a sorts as time 0 and comes first, but it adds nothing to the count of
        // times.
        QTest::newRow("a row without a time") << "-/5m/a 5/5m/b" << "5/15m/c" << "a b c" << 1 << 1;
        // Two rows without a timeframe share a key at the same time, so c replaces a. It then
        // sorts after b, whose timeframe is a known one.
        QTest::newRow("no timeframe") << "5/-/a 5/5m/b" << "5/-/c" << "b c" << 1 << 1;
    }
    void mergeOrder()
    {
        QFETCH(QString, older);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        QFETCH(int, mergedTimes);
        QFETCH(int, currentTimes);
        const auto rowsOf = [](const QString &spec) {
            json::Array rows;
            for (const QString &token : spec.split(u' ', Qt::SkipEmptyParts)) {
                const QStringList parts = token.split(u'/');
                json::Object row;
                // Strips the two quotes and stores the digits as text, which is what sets this
                // case apart from an integer time.
                if (parts[0].startsWith(u'"'))
                    row["timestamp_ms"] = json::str(parts[0].mid(1, parts[0].size() - 2));
                else if (parts[0] == u"-")
                    row["timestamp"] = "x";
                else
                    row["timestamp_ms"] = parts[0].toLongLong();
                if (parts[1] != u"-")
                    row["timeframe"] = json::str(parts[1]);
                row["id"] = json::str(parts[2]);
                rows.emplace_back(std::move(row));
            }
            return rows;
        };
        // Named arrays rather than temporaries, because the merged rows point into them.
        const json::Array olderRows = rowsOf(older), currentRows = rowsOf(current);
        const sig::ScannerHistoryMerge merge =
            sig::mergeScannerHistoryRows(sig::scannerAnalysisRows(olderRows), sig::scannerAnalysisRows(currentRows));
        QStringList ids;
        for (const json::Object *row : merge.rows)
            ids << json::memberText(*row, "id");
        QCOMPARE(ids.join(u' '), expected);
        QCOMPARE(merge.mergedTimes, mergedTimes);
        QCOMPARE(merge.currentTimes, currentTimes);
    }

    // 10 distinct times loaded and 19 after the merge: zoom 2 becomes 4, zoom 200 becomes 256, the
    // lanes jump to their oldest end, and the moves start no request.
    void lanesKeepDensity_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("expected");
        QTest::newRow("2") << 2.0 << 4.0;
        QTest::newRow("200") << 200.0 << 256.0;
    }
    void lanesKeepDensity()
    {
        QFETCH(double, zoom);
        QFETCH(double, expected);
        json::Array rows;
        // Ten readings five minutes apart, from 0 to 45 minutes, give nine intervals.
        for (int i = 0; i < 10; ++i)
            rows.emplace_back(insightsReading("5m", i * 5, "BULLISH", 60));
        // Stored before the widget is shown, so that it opens on the lanes.
        rig->prefs().setString(rig->scoped(sig::scanner_analysis_pref::kView), QStringLiteral("line"));
        rig->serve(insightsReply(QStringLiteral("BTC"), rows, kAvailable));
        sig::ScannerSignalAnalysisWidget *w = rig->show(rig->params());
        QTRY_VERIFY(w->lanes());
        sig::ScannerSignalAnalysisState &state = w->state();
        QTRY_VERIFY(state.laneZoomController(QStringLiteral("5m")));
        pump(50);
        plot::ViewTransform *controller = state.laneZoomController(QStringLiteral("5m"));
        // Starts away from the oldest end, at -300, so that the jump to 0 after the merge can be
        // seen.
        controller->setMatrix(plot::Matrix4::scaleTranslate(zoom, -300));
        pump(20);
        rig->serve(insightsReply(QStringLiteral("BTC"), olderReadings(9)));
        state.requestOlderHistory();
        QTRY_COMPARE(int(rig->requests().size()), 2);
        QVERIFY(settled(state));
        // Zoom grows with the number of intervals to keep readings equally far apart: 19 times
        // give 18 intervals against 9, a factor of 2. So 2 becomes 4, and 200 would become 400 but
        // is capped at 256.
        QCOMPARE(state.baseZoom(QStringLiteral("5m")).value_or(0), expected);
        // The limit is at least 8 and rises with the carried zoom, so a lane at 256 is not forced
        // back: zoom 4 gives 8, zoom 256 gives 256.
        QCOMPARE(state.zoomLimit(QStringLiteral("5m")), std::max(8.0, expected));
        // A lane without a transform has its saved zoom carried only.
        QCOMPARE(state.baseZoom(QStringLiteral("4h")).value_or(0), 2.0);  // from 1, no lane: 18 / 9
        // Carrying the zoom over must not create a transform for a timeframe that has no lane.
        QVERIFY(!state.zoomControllers().count(QStringLiteral("4h")));
        QCOMPARE(controller->matrix().scaleOf(), expected);
        QCOMPARE(controller->matrix().translateX(), 0.0);
        // With the throttle out of the way, lanes now resting at their oldest end must still not
        // ask for more.
        rig->clock.now += 5000;
        pump(100);
        QCOMPARE(int(rig->requests().size()), 2);
    }

    // Pointer sequences: the secondary button and a leftward touch drag do nothing; 7 px to the
    // right at the edge does nothing, 8 px starts one request.
    void dragSequences()
    {
        sig::ScannerSignalAnalysisWidget *w = loaded();
        sig::ScannerSignalAnalysisState &state = w->state();
        rig->serve(insightsReply(QStringLiteral("BTC"), olderReadings(2)));
        using Device = plot::PointerEvent::Device;
        const QString tiles = QStringLiteral("tiles");

        // Rightward is towards the past. The 30 px here would be far enough, so it is the button
        // that rules this drag out; the touch drag after it fails on direction.
        state.beginHistoryDrag(1, Device::Mouse, Qt::RightButton, tiles);
        state.onHistoryPointerMove(1, Device::Mouse, Qt::RightButton, 30, 0);
        state.onHistoryPointerEnd(1);
        state.beginHistoryDrag(2, Device::Touch, Qt::NoButton, tiles);
        state.onHistoryPointerMove(2, Device::Touch, Qt::NoButton, -30, 0);
        state.onHistoryPointerEnd(2);
        state.beginHistoryDrag(3, Device::Mouse, Qt::LeftButton, tiles);
        state.onHistoryPointerMove(3, Device::Mouse, Qt::LeftButton, 7, 0);
        QVERIFY(!state.historyDragTriggered());
        pump(50);
        QCOMPARE(int(rig->requests().size()), 1);
        // Moves are given as distances since the last one and add up: 7 + 1 reaches the 8 px that
        // trigger.
        state.onHistoryPointerMove(3, Device::Mouse, Qt::LeftButton, 1, 0);
        QVERIFY(state.historyDragTriggered());
        QTRY_COMPARE(int(rig->requests().size()), 2);
        QVERIFY(settled(state));
        // The throttle has run out, so what holds back the next move is that this drag has already
        // triggered.
        rig->clock.now += 5000;
        state.onHistoryPointerMove(3, Device::Mouse, Qt::LeftButton, 20, 0);  // one request per drag
        pump(50);
        QCOMPARE(int(rig->requests().size()), 2);
        state.onHistoryPointerEnd(3);
        // Ending the drag clears its target, leaving the state ready for another drag.
        QVERIFY(!state.historyDragTarget());
    }
};

QV_TEST_CLASS(ScannerInsightsHistoryTest)
#include "scanner_insights_history_test.moc"
