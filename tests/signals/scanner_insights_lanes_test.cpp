// The Trend lanes of Scanner Signal Insights: the columns, groups and points of the lane model,
// the carried-forward slots, the hover card's texts and placement, and each lane's zoom carried
// over a reload about its right edge.
#include "scanner_insights_rig.h"

#include "support/test_registry.h"

#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signals/insights/scanner_insights_hover.h"
#include "signals/insights/scanner_insights_lanes_view.h"
#include "ui/theme.h"

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace testsupport;
using namespace insightstest;

namespace lanestest {

// The result points into `rows`, so the array has to outlive the vector, and must not grow while
// the vector is in use. The models built from it also hand out rows by pointer (`rowAt`), which is
// why the tests keep the array in a named local instead of passing a temporary. Each element has
// to be an object.
std::vector<const json::Object *> lanePointers(const json::Array &rows)
{
    std::vector<const json::Object *> out;
    for (const json::Value &v : rows)
        out.push_back(&v.get_object());
    return out;
}

// The trend and the confidence are JSON values, not C++ types, so a test can also pass null or a
// number written as text. No `observed_at` is set: such a row's freshness is judged by its
// timestamp, unless the test adds the field itself.
json::Object laneRow(const char *tf, const char *stamp, const json::Value &trend, const json::Value &confidence)
{
    json::Object r;
    r["timeframe"] = tf;
    r["timestamp"] = stamp;
    r["trend"] = trend;
    r["confidence_score"] = confidence;
    return r;
}

// Flattens the model so that one comparison covers the groups, their order and the order of lanes
// inside them. Group 0 with 5m and 15m, then group 2 with 1d, reads "[0]", "5m", "15m", "[2]",
// "1d".
QStringList laneOrder(const sig::TrendLanesModel &model)
{
    QStringList out;
    for (const sig::TrendLaneGroup &g : model.groups) {
        out << QStringLiteral("[%1]").arg(int(g.group));
        for (const sig::TrendLane &lane : g.lanes)
            out << lane.timeframe;
    }
    return out;
}

} // namespace lanestest

using namespace lanestest;

// Covers the lane model and what is drawn from it. Qt Test runs each test once per row of its
// `_data` function, so a case is added there and the body stays as it is. Most tests call the
// model functions directly; the legend and hover tests need the whole widget on a rig.
class TrendLanesViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The catalogue is shared by the whole process, and some tests switch it to Malay or Chinese.
    // Qt Test calls this after each data row, also when a check failed and left the test early, so
    // the language can't leak into the next one.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(u"en"); }

    // Columns are the distinct timestamps in text order; the x axis spans at least 0..1 and the
    // bottom titles stand at every ceil(columns / 3)-th column.
    void columnsAndTitles_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("maxX");
        QTest::addColumn<QList<int>>("titled");
        // A single column has 0 as its last index, and an axis from 0 to 0 would have no width, so
        // `maxX` is raised to 1.
        QTest::newRow("one column") << 1 << 1.0 << QList<int>{0};
        QTest::newRow("three columns") << 3 << 2.0 << QList<int>{0, 1, 2};
        // ceil(7 / 3) = 3 puts titles at 0, 3 and 6, and the last index 6 is also `maxX`. With
        // three columns the step is ceil(3 / 3) = 1, so every column has a title.
        QTest::newRow("seven columns") << 7 << 6.0 << QList<int>{0, 3, 6};
    }
    void columnsAndTitles()
    {
        QFETCH(int, columns);
        QFETCH(double, maxX);
        QFETCH(QList<int>, titled);
        json::Array rows;
        // The minutes are padded to two digits because the columns are sorted as text: unpadded,
        // "5" would come after "10". Seven columns run from 10:00 to 10:30.
        for (int i = columns - 1; i >= 0; --i)  // newest first: the columns sort them
            rows.emplace_back(laneRow("5m", qPrintable(QStringLiteral("2025-12-17T10:%1:00Z").arg(i * 5, 2, 10, QLatin1Char('0'))),
                                  "BULLISH", 50));
        rows.emplace_back(laneRow("5m", "", "BULLISH", 10));  // no timestamp: not drawn
        const sig::TrendLanesModel model = sig::buildTrendLanesModel(lanePointers(rows));
        // The row without a timestamp was added too, so an equal count shows that it made no
        // column of its own; the point count below shows the same for the lane.
        QCOMPARE(int(model.columns.size()), columns);
        QCOMPARE(model.columns.first(), QStringLiteral("2025-12-17T10:00:00Z"));
        const sig::TrendLane &lane = model.groups.at(0).lanes.at(0);
        QCOMPARE(int(lane.points.size()), columns);
        QCOMPARE(lane.points.front().column, 0);
        const plot::PlotModelPtr plot = sig::buildTrendLaneModel(lane, model.columns, false);
        QCOMPARE(plot->bounds.maxX, maxX);
        // The lower bound is -100 because bearish readings are drawn below zero; it doesn't depend
        // on the values in the lane.
        QCOMPARE(plot->bounds.minY, -100.0);
        const plot::AxisSide &bottom = plot->axes.bottom;
        QVERIFY(!plot->axes.left.shown && !plot->axes.right.shown && !plot->axes.top.shown);
        QList<int> got;
        // The loop goes one step past both ends to catch titles for columns that don't exist. With
        // one column the step is 1, so -1, 0 and 1 are all asked, and only 0 may answer, although
        // 1 is still inside the axis.
        for (int i = -1; i <= columns; i += 1)
            if (i % int(bottom.interval) == 0 && !bottom.labels(i, {}).text.isEmpty())
                got << i;
        QCOMPARE(got, titled);
        // The title leaves out the year and the seconds and keeps the clock time of the timestamp.
        QCOMPARE(bottom.labels(0, {}).text, QStringLiteral("12-17 10:00"));
    }

    // The timeframes go in unsorted, so the expected order comes from the model and not from the
    // rows. A number in brackets opens a group.
    void grouping_data()
    {
        QTest::addColumn<QStringList>("timeframes");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("every group, 3m last") << QStringList{"3m", "1d", "5m", "2h", "15m", "30m"}
                                              << QStringList{"[0]", "5m", "15m", "[1]", "30m", "2h", "[2]", "1d", "3m"};
        // A group without lanes is left out entirely, so there is no "[2]" here; the groups that
        // remain keep their own numbers, as the next row shows with a lone "[2]".
        QTest::newRow("5m and 1h: no Higher group") << QStringList{"1h", "5m"} << QStringList{"[0]", "5m", "[1]", "1h"};
        QTest::newRow("no timeframe: no lane") << QStringList{"", "4h"} << QStringList{"[2]", "4h"};
    }
    void grouping()
    {
        QFETCH(QStringList, timeframes);
        QFETCH(QStringList, order);
        json::Array rows;
        for (const QString &tf : timeframes)
            rows.emplace_back(laneRow(qPrintable(tf), "2025-12-17T10:00:00Z", "BULLISH", 50));
        QCOMPARE(laneOrder(sig::buildTrendLanesModel(lanePointers(rows))), order);
        // The rank of 10 is what puts 3m behind 1d in the first data row, although it is the
        // shortest timeframe there.
        QCOMPARE(sig::timeframeRank(QStringLiteral("3m")), 10);
    }

    // The height at which a reading is drawn: the confidence is cut to 0..100 first, then the
    // trend gives the sign, and a trend that is neither bullish nor bearish gives 0. The inputs
    // are JSON source text, so a row can hold a number, a string or null.
    void signedConfidence_data()
    {
        QTest::addColumn<QByteArray>("trend");
        QTest::addColumn<QByteArray>("confidence");
        QTest::addColumn<double>("y");
        QTest::newRow("bullish in lower case") << QByteArray("\"bullish\"") << QByteArray("62") << 62.0;
        QTest::newRow("130 is drawn at 100") << QByteArray("\"BULLISH\"") << QByteArray("130") << 100.0;
        // The order of the two steps shows here: cutting -20 to 0 first leaves 0, while negating
        // first would give +20 and draw a bearish reading on the bullish side.
        QTest::newRow("-20 bearish clamps to 0 first") << QByteArray("\"BEARISH\"") << QByteArray("-20") << 0.0;
        QTest::newRow("bearish 40") << QByteArray("\"BEARISH\"") << QByteArray("40") << -40.0;
        QTest::newRow("a numeric text") << QByteArray("\"BULLISH\"") << QByteArray("\"33.5\"") << 33.5;
        QTest::newRow("not a number") << QByteArray("\"BULLISH\"") << QByteArray("\"abc\"") << 0.0;
        QTest::newRow("neutral") << QByteArray("\"SIDEWAYS\"") << QByteArray("70") << 0.0;
        QTest::newRow("missing") << QByteArray("null") << QByteArray("null") << 0.0;
    }
    void signedConfidence()
    {
        QFETCH(QByteArray, trend);
        QFETCH(QByteArray, confidence);
        QFETCH(double, y);
        // The timestamp "t" is no date at all, which does no harm: the result depends on the trend
        // and the confidence.
        const json::Object r = laneRow("5m", "t", json::decode(trend), json::decode(confidence));
        QCOMPARE(sig::signedConfidence(r), y);
    }

    // The marker a reading asks for: its status and direction in any case (upper-cased as texts,
    // also beyond ASCII), the direction only for a breakout or a confirmation, anything else none.
    void breakoutOfReading_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("direction");
        // The enum travels through the table as an int, so both sides of the comparisons are cast.
        QTest::addColumn<int>("breakout");
        using B = sig::LaneBreakout;
        QTest::newRow("watch in lower case") << QByteArray("\"watch\"") << QByteArray("\"SHORT\"") << int(B::Watch);
        QTest::newRow("a short breakout") << QByteArray("\"Breakout\"") << QByteArray("\"short\"") << int(B::BreakoutShort);
        QTest::newRow("a long confirmation") << QByteArray("\"CONFIRMED\"") << QByteArray("\"LONG\"") << int(B::Confirmed);
        // A missing direction counts as long, so a null here gives the same marker as the "LONG"
        // row above.
        QTest::newRow("no direction: long") << QByteArray("\"confirmed\"") << QByteArray("null") << int(B::Confirmed);
        QTest::newRow("a failure ignores the direction") << QByteArray("\"failed\"") << QByteArray("\"SHORT\"") << int(B::Failed);
        // Upper-casing only ASCII letters would leave the long s as it is; the direction would
        // then not match SHORT and the reading would get the long marker instead.
        QTest::newRow("long s upper-cases to S") << QByteArray("\"BREAKOUT\"") << QByteArray("\"\u017fhort\"") << int(B::BreakoutShort);
        QTest::newRow("dotless i upper-cases to I") << QByteArray("\"conf\u0131rmed\"") << QByteArray("null") << int(B::Confirmed);
        // The text is compared whole, without trimming, so one extra space is enough to make the
        // status unknown.
        QTest::newRow("a trailing space") << QByteArray("\"WATCH \"") << QByteArray("null") << int(B::None);
        QTest::newRow("unknown") << QByteArray("\"PENDING\"") << QByteArray("\"SHORT\"") << int(B::None);
        QTest::newRow("a number") << QByteArray("5") << QByteArray("null") << int(B::None);
        QTest::newRow("empty") << QByteArray("\"\"") << QByteArray("null") << int(B::None);
    }
    void breakoutOfReading()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, direction);
        QFETCH(int, breakout);
        // The function takes the addresses of the two values, so they are kept in named locals,
        // which are used again for the row below.
        const json::Value statusValue = json::decode(status), directionValue = json::decode(direction);
        QCOMPARE(int(sig::laneBreakoutOf(&statusValue, &directionValue)), breakout);
        // The lane model reads the same from a reading in a slot.
        json::Array rows;
        // A single reading has nothing before it to repeat, so the slot can't lose its marker as
        // carried forward, and the result has to equal that of the direct call.
        json::Object row = laneRow("5m", "2025-12-17T10:00:00Z", "BULLISH", 50);
        row["breakout_status"] = statusValue;
        row["breakout_direction"] = directionValue;
        rows.emplace_back(std::move(row));
        const sig::TrendLanesModel model = sig::buildTrendLanesModel(lanePointers(rows));
        QCOMPARE(int(model.groups.at(0).lanes.at(0).breakouts.at(0)), breakout);
    }

    // A slot that repeats the observation before it is not fresh (it gets the plain dot, never
    // a second breakout marker); a slot whose reading has no observed_at compares its timestamp.
    void carriedForwardSlots()
    {
        // The checks below rely on the shape of the shared fixture: 15m is the second lane of the
        // first group, and its slot 3 repeats the observation of slot 2. Changing the fixture's
        // readings means adjusting these indexes.
        const json::Array rows = insightsReadings();
        const sig::TrendLanesModel model = sig::buildTrendLanesModel(lanePointers(rows));
        const sig::TrendLane &lane = model.groups.at(0).lanes.at(1);
        QCOMPARE(lane.timeframe, QStringLiteral("15m"));
        QCOMPARE(lane.fresh.at(2), true);   // the watch, observed in its slot
        QCOMPARE(lane.fresh.at(3), false);  // the same observation carried forward
        QCOMPARE(lane.fresh.at(4), true);
        // The repeated slot still holds its whole row, WATCH status included. What stops a second
        // marker is the `fresh` flag alone, so drawing code has to look at both.
        QCOMPARE(json::textOf(lane.rowAt.at(3)->if_contains("breakout_status")), std::optional<QString>(QStringLiteral("WATCH")));

        json::Array two;
        two.emplace_back(laneRow("1h", "2025-12-17T10:00:00Z", "BULLISH", 40));
        two.emplace_back(laneRow("1h", "2025-12-17T11:00:00Z", "BULLISH", 40));
        // Three rows make two slots, because the last two share 11:00. Without `observed_at` the
        // timestamps are compared; 10:00 and 11:00 differ, so both slots are fresh.
        two.emplace_back(laneRow("1h", "2025-12-17T11:00:00Z", "BEARISH", 20));  // the later row wins the slot
        const sig::TrendLanesModel m = sig::buildTrendLanesModel(lanePointers(two));
        const sig::TrendLane &l = m.groups.at(0).lanes.at(0);
        QCOMPARE(l.fresh, (std::vector<bool>{true, true}));
        QCOMPARE(json::textOf(l.rowAt.at(1)->if_contains("trend")), std::optional<QString>(QStringLiteral("BEARISH")));
    }

    // Each point's look, probed at the middle point's centre: a breakout observed in its slot
    // shows its marker (the status read in any case, the breakout colour by its direction), any
    // other point, or a slot repeating the observation before it, the plain dot in its sign colour.
    void laneMarkers_data()
    {
        // The `centre` column is a key into the colour map in the test body, not a colour, because
        // the real colours depend on the theme and the settings at run time.
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("centre");
        QTest::newRow("no status, bullish") << QByteArray(R"({"trend": "BULLISH"})") << "up";
        QTest::newRow("NONE, bearish") << QByteArray(R"({"trend": "BEARISH", "breakout_status": "NONE"})") << "down";
        QTest::newRow("neutral") << QByteArray(R"({"trend": "SIDEWAYS"})") << "neutral";
        QTest::newRow("watch in lower case") << QByteArray(R"({"trend": "BULLISH", "breakout_status": "watch"})") << "surface";
        // The trend and the direction disagree on purpose: a plain dot would be in the up colour,
        // so finding the down colour proves that the marker was drawn and that the direction chose
        // its colour. The next row does the same the other way round.
        QTest::newRow("breakout short, bullish") << QByteArray(R"({"trend": "BULLISH", "breakout_status": "BREAKOUT",
                                                     "breakout_direction": "short"})") << "down";
        QTest::newRow("breakout without a direction, bearish")
            << QByteArray(R"({"trend": "BEARISH", "breakout_status": "BREAKOUT"})") << "up";
        QTest::newRow("confirmed short") << QByteArray(R"({"trend": "BULLISH", "breakout_status": "CONFIRMED",
                                             "breakout_direction": "SHORT"})") << "down";
        QTest::newRow("failed") << QByteArray(R"({"trend": "BULLISH", "breakout_status": "FAILED"})") << "warning";
        // This overwrites the middle slot's `observed_at` with that of the first slot, so the slot
        // counts as a repeat and shows the bullish dot, not the watch marker with its
        // surface-coloured centre.
        QTest::newRow("a carried-forward watch") << QByteArray(R"({"trend": "BULLISH", "breakout_status": "WATCH",
                                                     "observed_at": "2025-12-17T10:00:00Z"})") << "up";
    }
    void laneMarkers()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, centre);
        // The theme has to be set before both the drawing and the lookup of the expected colours,
        // or the two could come from different modes.
        ui::theme().setMode(ui::ThemeMode::Light);
        json::Array rows;
        for (const char *stamp : {"2025-12-17T10:00:00Z", "2025-12-17T10:05:00Z", "2025-12-17T10:10:00Z"}) {
            json::Object r = laneRow("5m", stamp, "BULLISH", 60);
            // Each slot is observed at its own time, so all three start out fresh; only a data row
            // that sets `observed_at` changes that.
            r["observed_at"] = stamp;
            rows.emplace_back(std::move(r));
        }
        // Fields the data row doesn't name keep their base values, such as the confidence of 60.
        // The outer slots stay plain bullish ones.
        for (const auto &entry : insightsObject(row))
            rows[1].as_object()[entry.key()] = entry.value();
        const sig::TrendLanesModel model = sig::buildTrendLanesModel(lanePointers(rows));
        const sig::TrendLane &lane = model.groups.at(0).lanes.at(0);
        plot::PlotView view;
        view.resize(300, sig::kLaneHeight);
        view.setModel(sig::buildTrendLaneModel(lane, model.columns, false));
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from a transparent image lets the alpha term below tell a missing dot from a
        // drawn one.
        image.fill(Qt::transparent);
        view.renderTo(image);
        // The point is looked up by its own height, since the trend moves it: 60 for bullish, -60
        // for bearish, 0 for neutral.
        const QPointF at = view.coordinateMap().point(1, lane.points.at(1).y);
        const std::map<QString, QColor> colours{
            {"up", settings::resolvedUpColor()},
            {"down", settings::resolvedDownColor()},
            {"neutral", settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E))},
            {"surface", ui::theme().colors().surface},
            {"warning", settings::chartRoleColor(settings::ChartColor::Warning)}};
        const QColor expected = colours.at(centre);
        const QColor got = image.pixelColor(int(std::floor(at.x())), int(std::floor(at.y())));
        // The largest gap among the three colour channels, with missing opacity counted as a gap
        // as well. Where nothing was drawn the alpha is 0, the gap is 255 and the check fails
        // whatever the colour; up to 12 is accepted as a match.
        const int difference = std::max({std::abs(got.red() - expected.red()), std::abs(got.green() - expected.green()),
                                         std::abs(got.blue() - expected.blue()), 255 - got.alpha()});
        QVERIFY2(difference <= 12, qPrintable(got.name(QColor::HexArgb) + QStringLiteral(" for ") + expected.name()));
    }

    // The legend under the lanes: the three trend dots, then the four breakout entries, in the
    // catalogue's language.
    void legendEntries_data()
    {
        // The labels are compared as a full list in order, so an entry added, dropped or moved in
        // the legend has to be changed in every language here.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("en") << "en"
                            << QStringList{"Bullish", "Bearish", "Neutral", "Breakout watch", "Breakout / breakdown",
                                           "Confirmed breakout", "Failed breakout"};
        QTest::newRow("ms") << "ms"
                            << QStringList{"Menaik", "Menurun", "Neutral", "Pemerhatian penembusan", "Penembusan menaik / menurun",
                                           "Penembusan disahkan", "Penembusan gagal"};
        QTest::newRow("zh") << "zh" << QStringList{"看涨", "看跌", "中性", "突破观察", "突破 / 跌破", "突破已确认", "突破失败"};
        QTest::newRow("zh-Hant") << "zh-Hant" << QStringList{"看漲", "看跌", "中性", "突破觀察", "突破 / 跌破", "突破已確認", "突破失敗"};
    }
    void legendEntries()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, labels);
        // The language is set before the widget exists, so the legend is built in it from the
        // start.
        l10n::CurrentCatalogue::instance().setLocale(locale);
        ScannerInsightsRig rig;
        rig.signIn();
        rig.serve(insightsReply(QStringLiteral("BTC")));
        sig::ScannerSignalAnalysisWidget *w = rig.show(rig.params(700));
        QTRY_VERIFY_WITH_TIMEOUT(w->state().reply() != nullptr && !w->state().loading(), 10000);
        QWidget *legend = require<QWidget>(w, QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kLegend));
        QStringList got;
        for (const QLabel *label : legend->findChildren<QLabel *>())
            got << label->text();
        QCOMPARE(got, labels);
        QStringList markers;
        // The markers are found by the prefix of their object names, and what follows the prefix
        // is the status. The three trend dots carry no such name, which leaves four entries for
        // seven labels.
        for (const QWidget *child : legend->findChildren<QWidget *>())
            if (child->objectName().startsWith(QString::fromLatin1(sig::ScannerSignalAnalysisWidget::kLegendMarkerPrefix)))
                markers << child->objectName().mid(int(qstrlen(sig::ScannerSignalAnalysisWidget::kLegendMarkerPrefix)));
        QCOMPARE(markers, (QStringList{"WATCH", "BREAKOUT", "CONFIRMED", "FAILED"}));
    }

    // The number of decimals depends on the size of the value without its sign: the small values
    // here keep three significant digits (0.012345 gives 0.0123, 0.5 gives 0.500), 12.3456 keeps
    // two decimals, and 45678.9 keeps none. Zero is a plain "0", and so is a missing value.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.0") << QByteArray("0.0") << "0";
        QTest::newRow("0.012345") << QByteArray("0.012345") << "0.0123";
        QTest::newRow("12.3456") << QByteArray("12.3456") << "12.35";
        QTest::newRow("45678.9") << QByteArray("45678.9") << "45679";
        QTest::newRow("-1500.4") << QByteArray("-1500.4") << "-1500";
        // The double nearest to 2.675 lies slightly below it, so two decimals give 2.67. Rounding
        // the decimal text instead would give 2.68.
        QTest::newRow("2.675 rounds on its exact value") << QByteArray("2.675") << "2.67";
        QTest::newRow("-0.0001") << QByteArray("-0.0001") << "-0.000100";
        QTest::newRow("a text") << QByteArray("\"0.5\"") << "0.500";
        QTest::newRow("missing") << QByteArray("null") << "0";
    }
    void numbers()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        const json::Value v = json::decode(value);
        QCOMPARE(sig::formatInsightNumber(&v), text);
    }

    // The card's lines: the carried-forward line only for carried-forward rows, the breakout
    // lines only with a breakout, in the language of the catalogue.
    void hoverText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<QStringList>("absent");
        // The reading has an `observed_at` but isn't marked as carried forward, so 09:55 must not
        // appear. The tick comes from the boolean `vwap_above` that the test body sets.
        QTest::newRow("plain") << "en" << QByteArray(R"({"observed_at": "2025-12-17T09:55:00Z"})")
                               << QStringList{"15m  12-17 10:00", "Price: 45679", "45679  •  ", ": 0.0123", "✓"}
                               << QStringList{"09:55", "breakout"};
        QTest::newRow("carried forward") << "en" << QByteArray(R"({"carried_forward": true, "observed_at": "2025-12-17T09:55:00Z"})")
                                         << QStringList{": 12-17 09:55"} << QStringList{};
        // A short breakout is worded as a breakdown. Levels without a value get no line, hence no
        // resistance. `vwap_above` is the text "true" here, not the boolean, and so shows as a
        // minus sign. The numbers follow the same formatting as above: 45500.25 becomes 45500 and
        // 0.5 becomes 0.500.
        QTest::newRow("breakdown") << "en"
                                   << QByteArray(R"({"breakout_status": "breakout", "breakout_direction": "short",
                                       "breakout_level": 45500.25, "support_level": 0.5, "breakout_atr_ratio": 1.25,
                                       "breakout_aligned_timeframes": ["1h", "4h"], "vwap_above": "true"})")
                                   << QStringList{"Bearish breakdown: ", "Breakout level: 45500", "Support: 0.500",
                                                  "ATR expansion: 1.25x", "Aligned timeframes: 1h, 4h", "−"}
                                   << QStringList{"Resistance", "Volume expansion"};
        // The English wording is listed as absent to catch a line that falls back to English
        // instead of following the catalogue.
        QTest::newRow("Malay watch") << "ms" << QByteArray(R"({"breakout_status": "WATCH"})")
                                     << QStringList{"Pemerhatian penembusan: "} << QStringList{"Breakout watch"};
        QTest::newRow("Traditional confirmed") << "zh-Hant" << QByteArray(R"({"breakout_status": "CONFIRMED"})")
                                               << QStringList{"突破已確認: "} << QStringList{};
    }
    void hoverText()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, extra);
        QFETCH(QStringList, contains);
        QFETCH(QStringList, absent);
        l10n::CurrentCatalogue::instance().setLocale(locale);
        json::Object r = insightsReading("15m", 120, "BULLISH", 62);
        r.erase("vwap_above");
        r["vwap_above"] = true;
        // The row's own fields are written last so that they win over the base reading; the
        // breakdown row needs this to replace the boolean `vwap_above` with a text.
        for (const auto &entry : insightsObject(extra))
            r[entry.key()] = entry.value();
        const QString text = sig::laneHoverText(l10n::CurrentCatalogue::instance().catalogue(), sig::readLaneHoverReading(r));
        for (const QString &part : contains)
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in\n") + text));
        // Case is ignored for the absent parts only, so "breakout" also rules out a line that
        // begins with "Breakout".
        for (const QString &part : absent)
            QVERIFY2(!text.contains(part, Qt::CaseInsensitive), qPrintable(part + QStringLiteral(" in\n") + text));
        // The width stops at 280 however wide the space is. Below that the margin isn't constant:
        // 300 gives 260, which is 40 less, while 220 gives 210, only 10 less.
        QCOMPARE(sig::laneHoverMaxWidth(1280), 280);
        QCOMPARE(sig::laneHoverMaxWidth(220), 210);
        QCOMPARE(sig::laneHoverMaxWidth(300), 260);
    }

    // The pointer over a lane: the card shows its slot's reading as plain text at the point,
    // inside the lanes; a scroll of the list clears it.
    void hoverOverLanes()
    {
        ScannerInsightsRig rig(QSize(900, 700));
        rig.signIn();
        json::Object reply = insightsObject(insightsReply(QStringLiteral("BTC")));
        // The markup goes into the reading that the first lane shows in its first column, which is
        // the one hovered below. Finding the tags in the card's text shows that they were neither
        // stripped nor escaped.
        reply["data"].as_array()[0].as_object()["ema_tag"] = "<b>bold</b>";
        rig.serve(json::encode(json::Value(reply)));
        rig.prefs().setString(rig.scoped(sig::scanner_analysis_pref::kView), QStringLiteral("line"));
        sig::ScannerSignalAnalysisWidget *w = rig.show(rig.params(700));
        QTRY_VERIFY_WITH_TIMEOUT(w->state().reply() != nullptr, 10000);
        w->state().selectView(sig::ScannerAnalysisView::Line);
        // The lanes exist only once the line view has been built, so the pointer is waited for
        // before it is used.
        QTRY_VERIFY(w->lanes());
        sig::TrendLanesView *lanes = w->lanes();
        // Gives the event loop time to lay the lanes out; the coordinate map read next depends on
        // the size of the plot.
        pump(50);
        plot::PlotView *first = lanes->lanePlots().at(0);
        // The pointer goes to the zero line, three pixels inside the first column, and not onto
        // the point itself: a slot is hovered by its column, whatever the height.
        QTest::mouseMove(first, first->coordinateMap().point(0, 0).toPoint() + QPoint(3, 0));
        QTRY_VERIFY(w->state().hoverRow());
        QVERIFY(lanes->hoverCard()->isVisible());
        QVERIFY(lanes->hoverCard()->text().contains(QStringLiteral("<b>bold</b>")));
        const QRect card = lanes->hoverCard()->geometry();
        QVERIFY(lanes->rect().contains(card));
        QCOMPARE(lanes->hoverCard()->width() <= 280, true);
        const QPointF anchor = *w->state().hoverPosition();
        // The card hangs on the point of the reading, not on the pointer, and its position is in
        // the coordinates of the whole lanes view. That is why the plot's own point is mapped
        // before comparing.
        QCOMPARE(anchor, QPointF(first->mapTo(lanes, first->coordinateMap().point(0, w->state().hoverRow()->signedConfidence))));
        // The scroll bar cuts the value to its range and signals only a real change, so this step
        // needs a window low enough for the list to overflow.
        lanes->scrollArea()->verticalScrollBar()->setValue(40);
        QTRY_VERIFY(!w->state().hoverRow());
        QVERIFY(!lanes->hoverCard()->isVisible());
    }
};

// Covers the zoom state that outlives the lanes. The state object holds one controller per
// timeframe and the lanes draw with it, so the tests drive the controller directly and then read
// both. Each data row gets its own rig, so zoom, marks and request counts start afresh.
class LaneZoomTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerInsightsRig> rig;

    // Brings a widget to the line view with its reply loaded and its lanes laid out. The `QTRY_`
    // macros leave a function with a bare return, which isn't possible in one that returns a
    // value, so `qWaitFor` does the waiting.
    sig::ScannerSignalAnalysisWidget *lanesShown()
    {
        sig::ScannerSignalAnalysisWidget *w = rig->show(rig->params(700));
        QTest::qWaitFor([w] { return w->state().reply() != nullptr && !w->state().loading(); }, 10000);
        w->state().selectView(sig::ScannerAnalysisView::Line);
        QTest::qWaitFor([w] { return w->lanes() != nullptr; }, 5000);
        pump(50);
        return w;
    }
    // Waits in two steps: first for the new request to arrive, then for loading to end. Checking
    // only `loading()` could pass before the reload had begun. The last pause lets the lanes be
    // laid out and their zoom be applied.
    void reload(sig::ScannerSignalAnalysisWidget *w)
    {
        const int before = int(rig->requests().size());
        w->state().requestLoad();
        QTRY_COMPARE_WITH_TIMEOUT(int(rig->requests().size()), before + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->state().loading(), 10000);
        pump(100);
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<ScannerInsightsRig>(QSize(1000, 800));
        rig->signIn();
        rig->serve(insightsReply(QStringLiteral("BTC")));
    }
    void cleanup() { rig.reset(); }

    // A lane's zoom comes back after a reload about its right edge, relative to its base zoom.
    void carriedOverReloads_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("after");
        // A base of 0 stands for no base at all; the test then never calls `setBaseZoom`, and the
        // relative zoom is the zoom itself.
        QTest::newRow("zoom 3 without a base") << 0.0 << 3.0 << 3.0;
        // Zoom 6 over base 2 is a relative zoom of 3, and 3 is what the lane shows after the
        // reload, not 6.
        QTest::newRow("base 2 at zoom 6") << 2.0 << 6.0 << 3.0;
        QTest::newRow("zoom 20 past the limit") << 0.0 << 20.0 << 8.0;
    }
    void carriedOverReloads()
    {
        QFETCH(double, base);
        QFETCH(double, zoom);
        QFETCH(double, after);
        sig::ScannerSignalAnalysisWidget *w = lanesShown();
        sig::ScannerSignalAnalysisState &state = w->state();
        const QString tf = QStringLiteral("5m");
        if (base > 0)
            state.setBaseZoom(tf, base);
        plot::ViewTransform *controller = state.laneZoomController(tf);
        controller->setMatrix(plot::Matrix4::scaleTranslate(zoom, 0));
        // The listener runs within `setMatrix`, so the last-seen zoom is there at once, without
        // waiting.
        QCOMPARE(*state.lastSeenZoom(tf), zoom);
        reload(w);
        QCOMPARE(state.laneZoomController(tf), controller);  // made once
        // The saved value isn't limited: the third row saves 20 and is shown at 8, so the limit
        // belongs to applying the zoom, not to saving it.
        QCOMPARE(*state.savedRelativeZoom(tf), base > 0 ? zoom / base : zoom);
        // The base is used up by the reload; until a new one is set, the next zoom counts as
        // relative by itself.
        QVERIFY(!state.baseZoom(tf));
        const plot::Matrix4 &m = controller->matrix();
        QCOMPARE(m.scaleOf(), after);
        const double width = w->lanes()->lanePlots().at(0)->width();
        // A plot that isn't laid out would have a width near 0, and the shift expected below would
        // shrink to nothing, proving little.
        QVERIFY(width > 100);
        // At scale 3 a lane 900 wide has content 2700 wide. Shifting it by -900 * (3 - 1) = -1800
        // shows the part from 1800 to 2700, so the right edges of content and lane meet.
        QCOMPARE(m.translateX(), -width * (after - 1));  // the newest slots stay in view
        QCOMPARE(*state.lastSeenZoom(tf), after);
        QVERIFY(!state.applyingZoom());
        // The shift just applied is far from the oldest edge, and a user's pan that far would have
        // marked the lane. The mark stays off because the sync moved it.
        QVERIFY(!state.awayFromEdge(tf));
    }

    // The controller listener: the last-seen zoom on every change, a pan away from the oldest
    // edge marks the lane, a zoom step clears the mark; nothing while the sync applies zoom.
    void listener()
    {
        sig::ScannerSignalAnalysisWidget *w = lanesShown();
        sig::ScannerSignalAnalysisState &state = w->state();
        const QString tf = QStringLiteral("15m");
        plot::ViewTransform *controller = state.laneZoomController(tf);
        // The scale goes from 1 to 2, so this counts as a zoom step and sets no mark. The
        // following call keeps the scale and changes only the shift, which makes it a pan.
        controller->setMatrix(plot::Matrix4::scaleTranslate(2, 0));
        QVERIFY(!state.awayFromEdge(tf));
        controller->setMatrix(plot::Matrix4::scaleTranslate(2, -120));
        QVERIFY(state.awayFromEdge(tf));
        const int asked = int(rig->requests().size());
        // An empty page lets the request for older history finish without adding slots, so the
        // lanes and their zoom stay as they are for the steps below.
        rig->serve(R"({"data": []})");
        // Half a pixel from the edge still counts as being at it, so a drag needn't end exactly on
        // 0.
        controller->setMatrix(plot::Matrix4::scaleTranslate(2, -0.5));
        QVERIFY(!state.awayFromEdge(tf));  // back at the edge: older history is asked for once
        QTRY_COMPARE(int(rig->requests().size()), asked + 1);
        // The request for older history has to be over before the next pans, or its end could fall
        // among them.
        QTRY_VERIFY(!state.loadingOlder());
        controller->setMatrix(plot::Matrix4::scaleTranslate(2, -80));
        QVERIFY(state.awayFromEdge(tf));
        // The shift stays at -80, which marked the lane a moment ago; since the scale changes from
        // 2 to 4, the step is a zoom and clears the mark instead.
        controller->setMatrix(plot::Matrix4::scaleTranslate(4, -80));
        QVERIFY(!state.awayFromEdge(tf));
        QCOMPARE(*state.lastSeenZoom(tf), 4.0);
        // A lane whose timeframe leaves the reply keeps its controller.
        rig->serve(insightsReply(QStringLiteral("BTC"), json::Array{insightsReading("5m", 0, "BULLISH", 50), insightsReading("5m", 5, "BULLISH", 50)}));
        // The reply served now holds only 5m readings, so the 15m lane disappears from the screen
        // while its controller is still held by the state.
        reload(w);
        QCOMPARE(state.laneZoomController(tf), controller);
        QCOMPARE(int(w->lanes()->lanePlots().size()), 1);
        QCOMPARE(controller->matrix().scaleOf(), 1.0);  // not laid out: the identity
    }

    // A reload with the same lanes draws the new reply in the lanes on screen, one with other
    // lanes builds them anew; either way the hover reads the rows shown.
    void reloadRefillsTheLanes_data()
    {
        QTest::addColumn<bool>("sameLanes");
        QTest::newRow("same lanes") << true;
        QTest::newRow("a lane more") << false;
    }
    void reloadRefillsTheLanes()
    {
        QFETCH(bool, sameLanes);
        sig::ScannerSignalAnalysisWidget *w = lanesShown();
        // After a reload with other lanes the old view may be gone. This pointer is therefore only
        // compared, and the old plots are read only where the lanes are known to be the same.
        sig::TrendLanesView *before = w->lanes();
        const std::vector<plot::PlotView *> plots = before->lanePlots();
        const plot::PlotModelPtr firstModel = plots.at(0)->model();
        json::Array rows = insightsReadings();
        // A confidence of 99 marks the new reply, so the hover at the end can tell its row from
        // the one shown before. It is below 100 and thus isn't cut.
        rows[0].as_object()["confidence_score"] = 99;
        if (!sameLanes)
            rows.emplace_back(insightsReading("1d", 0, "BULLISH", 60));
        rig->serve(insightsReply(QStringLiteral("BTC"), rows));
        reload(w);
        QCOMPARE(w->lanes() == before, sameLanes);
        QCOMPARE(w->lanes()->reply(), w->state().reply());
        if (sameLanes) {
            QCOMPARE(w->lanes()->lanePlots(), plots);
            // The plot widget is the same but its model is not: a refill swaps in a new model
            // rather than changing the old one.
            QVERIFY(plots.at(0)->model() != firstModel);
        } else {
            QCOMPARE(w->lanes()->lanePlots().size(), plots.size() + 1);
        }
        plot::PlotView *first = w->lanes()->lanePlots().at(0);
        // From elsewhere first: a move to where the pointer last was (the row before) is dropped.
        QTest::mouseMove(first, first->rect().center());
        QTest::mouseMove(first, first->coordinateMap().point(0, 0).toPoint() + QPoint(3, 0));
        QTRY_VERIFY(w->state().hoverRow());
        // A hover still reading the rows of the first reply would give the old confidence here.
        QCOMPARE(w->state().hoverRow()->signedConfidence, 99.0);
    }

    // A drag over a lane pans it within its zoom; a wheel with Control zooms up to the limit.
    void panAndZoomInput()
    {
        sig::ScannerSignalAnalysisWidget *w = lanesShown();
        sig::ScannerSignalAnalysisState &state = w->state();
        plot::PlotView *plot = w->lanes()->lanePlots().at(0);
        plot::ViewTransform *controller = state.laneZoomController(QStringLiteral("5m"));
        // The lane has to be zoomed in first, since at scale 1 the content just fills the plot and
        // a drag has nowhere to go.
        controller->setMatrix(plot::zoomMatrixAround(double(plot->width()), 4, 1.0));
        const double tx = controller->matrix().translateX();
        const QPoint from = plot->rect().center();
        QTest::mousePress(plot, Qt::LeftButton, {}, from);
        QTest::mouseMove(plot, from + QPoint(60, 0));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, from + QPoint(60, 0));
        // Dragging to the right brings older slots into view, which raises the shift. Only the
        // direction is checked, not the full 60 pixels.
        QVERIFY2(controller->matrix().translateX() > tx, qPrintable(QString::number(controller->matrix().translateX())));
        QCOMPARE(controller->matrix().scaleOf(), 4.0);
        // A drag with the mouse reaches the same listener as `setMatrix`, so it marks the lane as
        // a pan too.
        QVERIFY(state.awayFromEdge(QStringLiteral("5m")));
    }
};

// Both classes use `Q_OBJECT` inside a .cpp file, so the moc output has to be included here, after
// their definitions; without it their meta-objects would be missing at link time.
QV_TEST_CLASS(TrendLanesViewTest)
QV_TEST_CLASS(LaneZoomTest)
#include "scanner_insights_lanes_test.moc"
