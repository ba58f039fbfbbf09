// The price panel's axes: timestamps shortened by timeframe, price labels that would crowd the
// scale's ends, time labels that would leave the plot, and the shared axis room of every layer.
#include "support/test_registry.h"

#include "chart/price_panel/chart_axes.h"
#include "market_data/timeframes.h"

#include <QTest>

using namespace chart;

// These tests call the axis functions directly with plain values, so no chart, server or event
// loop is involved. Qt runs a test slot once for each row that the slot of the same name with
// _data adds.
class ChartAxesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shortensTimestamps_data()
    {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("shortened");
        QTest::addColumn<QString>("withYear");
        const QString ts = QStringLiteral("2024-03-18 14:30:00");
        QTest::newRow("15m") << ts << "15m" << "03-18 14:30" << "2024-03-18 14:30";
        QTest::newRow("4h") << ts << "4h" << "03-18 14:30" << "2024-03-18 14:30";
        // From a day up to below a week the time is dropped, so 5d reads like 1d. A week shows the
        // full date, months the year and month, and years the year alone. Case matters: 1M is a
        // month.
        QTest::newRow("1d") << ts << "1d" << "03-18" << "2024-03-18";
        QTest::newRow("5d") << ts << "5d" << "03-18" << "2024-03-18";
        QTest::newRow("1w") << ts << "1w" << "2024-03-18" << "2024-03-18";
        QTest::newRow("1M") << ts << "1M" << "2024-03" << "2024-03";
        QTest::newRow("3M") << ts << "3M" << "2024-03" << "2024-03";
        QTest::newRow("1y") << ts << "1y" << "2024" << "2024";
        QTest::newRow("ISO form on 1h") << "2024-03-18T14:30:00" << "1h" << "03-18 14:30" << "2024-03-18 14:30";
        // Text without a time part is returned as it is, even on 1y, where a full timestamp would
        // be cut to the year.
        QTest::newRow("date only stays") << "2024-03-18" << "1y" << "2024-03-18" << "2024-03-18";
        QTest::newRow("unknown code is below a day") << ts << "7m" << "03-18 14:30" << "2024-03-18 14:30";
        QTest::newRow("missing timestamp") << QString() << "1h" << "" << "";
    }
    void shortensTimestamps()
    {
        QFETCH(QString, timestamp);
        QFETCH(QString, timeframe);
        QFETCH(QString, shortened);
        QFETCH(QString, withYear);
        // The code is turned into minutes first, and a code that is not known gives no value,
        // which is formatted as a timeframe below a day. The flag in the second call adds the year
        // only where the short form lacks it.
        const std::optional<int> minutes = market::chartTimeframeMinutes(timeframe);
        QCOMPARE(formatCandleTimeLabel(timestamp, minutes), shortened);
        QCOMPARE(formatCandleTimeLabel(timestamp, minutes, true), withYear);
    }

    void dropsPriceLabelsThatCrowdTheEnds_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("dropped");
        // Closeness is judged against the interval: 100 - 99.2 = 0.8 is too close for a step of 2,
        // while 104 is 4.8 from the minimum and 6.8 from the maximum. The end values themselves
        // stay, as their labels are the ones being protected.
        QTest::newRow("100 is 0.8 from the minimum") << 2.0 << 100.0 << true;
        QTest::newRow("110 is 0.8 from the maximum") << 2.0 << 110.0 << true;
        QTest::newRow("the minimum shows") << 2.0 << 99.2 << false;
        QTest::newRow("the maximum shows") << 2.0 << 110.8 << false;
        QTest::newRow("a middle label shows") << 2.0 << 104.0 << false;
        QTest::newRow("interval 0 hides nothing") << 0.0 << 100.0 << false;
    }
    void dropsPriceLabelsThatCrowdTheEnds()
    {
        QFETCH(double, interval);
        QFETCH(double, value);
        QFETCH(bool, dropped);
        const plot::AxisInfo info{99.2, 110.8, interval};
        // The rule is checked on its own and then through the label builder, which must return
        // empty text for exactly the values the rule drops.
        QCOMPARE(isNearAxisEdge(info, value), dropped);
        ChartAxisStyle style;
        QCOMPARE(priceAxisLabel(style, value, info).text.isEmpty(), dropped);
    }

    // Every label of one value axis, its ends too, has the same decimals: whole numbers from
    // 1,000 up, two below, more for small prices, and at least what the step needs.
    void onePrecisionPerAxis_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("interval");
        QTest::addColumn<QStringList>("texts");  // of min, min + interval, max
        QTest::newRow("1,000 to 2,000") << 1000.0 << 2000.0 << 250.0 << QStringList{"1000", "1250", "2000"};
        // By size alone these would be whole numbers, and a step of 0.5 would read as 57477 to
        // 57478. The step forces one decimal, which then applies to both ends as well.
        QTest::newRow("a wide end with a fine step") << 57477.3 << 62492.8 << 0.5 << QStringList{"57477.3", "57477.8", "62492.8"};
        QTest::newRow("74.92 to 424.08") << 74.92 << 424.08 << 50.0 << QStringList{"74.92", "124.92", "424.08"};
        // The trailing zeros matter: 0.002 is printed with the same five decimals as its
        // neighbours, so the labels line up.
        QTest::newRow("small prices") << 0.0012 << 0.002 << 0.0002 << QStringList{"0.00120", "0.00140", "0.00200"};
        QTest::newRow("an axis across 0") << -1.5 << 1.5 << 0.5 << QStringList{"-1.50", "-1.00", "1.50"};
    }
    void onePrecisionPerAxis()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, interval);
        QFETCH(QStringList, texts);
        const plot::AxisInfo info{min, max, interval};
        QCOMPARE((QStringList{priceAxisText(min, info), priceAxisText(min + interval, info), priceAxisText(max, info)}), texts);
    }

    void keepsTimeLabelsInsideThePlot_data()
    {
        // A 1000 px candle layer (plot 930 wide after the 70 px inset) over candle x 0 to 93: one
        // candle is 10 px at scale 1.
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("translateX");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fits");
        QTest::newRow("middle") << 1.0 << 0.0 << 46.0 << true;
        // A label is 60 px wide and centred on its candle, so it needs 30 px on each side. Value 2
        // lies at 20 px and is cut, value 3 at 30 px just fits, and value 91 would reach 910 + 30
        // = 940, beyond 930.
        QTest::newRow("cut at the left edge") << 1.0 << 0.0 << 2.0 << false;
        QTest::newRow("just inside the left edge") << 1.0 << 0.0 << 3.0 << true;
        QTest::newRow("cut at the right edge") << 1.0 << 0.0 << 91.0 << false;
        // At scale 2 a candle takes 20 px, so value 50 lies at 1000 - 930 = 70 px and its label
        // covers 40 to 100. In the next row value 60 lies at 1200 px, outside the plot.
        QTest::newRow("panned into view") << 2.0 << -930.0 << 50.0 << true;
        QTest::newRow("zoomed past the right edge") << 2.0 << 0.0 << 60.0 << false;
    }
    void keepsTimeLabelsInsideThePlot()
    {
        QFETCH(double, scale);
        QFETCH(double, translateX);
        QFETCH(double, value);
        QFETCH(bool, fits);
        const plot::Bounds bounds{0, 93, 0, 1};
        QCOMPARE(timeLabelFitsPlot(1000.0, 70, bounds, scale, translateX, 94, value, 60), fits);
        // Before the layer is laid out, or without candles, every label fits.
        QVERIFY(timeLabelFitsPlot(std::nullopt, 70, bounds, scale, translateX, 94, value, 60));
        QVERIFY(timeLabelFitsPlot(1000.0, 70, bounds, scale, translateX, 0, value, 60));
    }

    void timeLabelsNameTheNearestCandle()
    {
        std::vector<CandleRecord> records(3);
        records[0].timestamp = QStringLiteral("2024-03-18 12:00:00");
        records[1].timestamp = QStringLiteral("2024-03-18 13:00:00");
        records[2].timestamp = QStringLiteral("2024-03-18 14:00:00");
        TimeAxisSource source;
        source.candles = std::make_shared<const CandleList>(records);
        source.timeframeMinutes = 60;
        ChartAxisStyle style;
        // The axis value is rounded to the nearest index, so 1.4 names candle 1 and 1.6 names
        // candle 2. The 60 minutes select the form with month, day and time.
        QCOMPARE(timeAxisLabel(style, source, 1.4).text, QStringLiteral("03-18 13:00"));
        QCOMPARE(timeAxisLabel(style, source, 1.6).text, QStringLiteral("03-18 14:00"));
        // The axis ends lie outside the candles and carry no label.
        QVERIFY(timeAxisLabel(style, source, -0.6).text.isEmpty());
        // With three candles the valid indexes are 0 to 2. -0.6 rounds to -1 and 3.0 lies one past
        // the last, so neither may be used to read the list.
        QVERIFY(timeAxisLabel(style, source, 3.0).text.isEmpty());
    }

    // Layers drawn over one another line up only if their plot areas are equal, so a layer without
    // labels must reserve the same space as the one that draws them.
    void everyLayerReservesTheSameRoom()
    {
        ChartAxisStyle style;
        style.screen = ChartScreen::of(QSize(1600, 900));
        // A source without candles is enough to install the label functions. The null source of
        // the other set leaves them out but must not change the reserved room.
        const plot::AxisSet labelled = buildChartAxisTitles(style, 4, std::make_shared<const TimeAxisSource>());
        const plot::AxisSet silent = buildChartAxisTitles(style, 1, nullptr);
        for (const plot::AxisSet *axes : {&labelled, &silent}) {
            QVERIFY(!axes->left.shown && !axes->top.shown);
            QCOMPARE(axes->reserved(plot::Side::Right), plotInsetWidth(style.screen));
            QCOMPARE(axes->reserved(plot::Side::Bottom), 28.0);
            QVERIFY(axes->right.labelsAtEnds && axes->bottom.labelsAtEnds);
        }
        QCOMPARE(plot::plotRectFor(QSizeF(1000, 600), labelled), plot::plotRectFor(QSizeF(1000, 600), silent));
        QVERIFY(labelled.right.labels && labelled.bottom.labels);
        QVERIFY(!silent.right.labels && !silent.bottom.labels);
        QCOMPARE(labelled.bottom.interval, 4.0);
        QCOMPARE(labelled.bottom.labelGap, 8.0);
        // A narrow screen of 420 by 860 gets a lower time axis, 22 instead of the 28 reserved at
        // 1600 by 900.
        QCOMPARE(buildChartAxisTitles(ChartAxisStyle{ChartScreen::of(QSize(420, 860))}, 1, nullptr).bottom.reservedSize,
                 22.0);
    }
};

QV_TEST_CLASS(ChartAxesTest)
#include "chart_axes_test.moc"
