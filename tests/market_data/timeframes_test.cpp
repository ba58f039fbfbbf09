// The one reader of timeframe codes and its three readings, on the inputs every former reader saw.
#include "support/test_registry.h"

#include "market_data/timeframes.h"

#include <QTest>

using namespace market;

class TimeframesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // minutes: timeframeMinutes; duration: timeframeDuration in minutes; chart: chartTimeframeMinutes
    // (-1: none).
    void readingsOfOneCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<int>("chart");
        const auto row = [](const char *name, const QString &code, qint64 minutes, qint64 duration, int chart) {
            QTest::newRow(name) << code << minutes << duration << chart;
        };
        // Every code the chart lists.
        row("1m", "1m", 1, 1, 1);
        row("3m", "3m", 3, 3, 3);
        row("5m", "5m", 5, 5, 5);
        row("15m", "15m", 15, 15, 15);
        row("30m", "30m", 30, 30, 30);
        row("1h", "1h", 60, 60, 60);
        row("2h", "2h", 120, 120, 120);
        row("4h", "4h", 240, 240, 240);
        row("6h", "6h", 360, 360, 360);
        row("8h", "8h", 480, 480, 480);
        row("12h", "12h", 720, 720, 720);
        row("1d", "1d", 1440, 1440, 1440);
        row("2d", "2d", 2880, 2880, 2880);
        row("3d", "3d", 4320, 4320, 4320);
        row("5d", "5d", 7200, 7200, 7200);
        // Weeks, months and years have a length, but a candle period only in minutes, hours, days.
        row("1w", "1w", 10080, 5, 10080);
        row("1M is a month", "1M", 43200, 5, 43200);
        row("3M", "3M", 129600, 5, 129600);
        row("1y", "1y", 525600, 5, 525600);
        // Codes the chart does not list: read, but not the chart's.
        row("7m", "7m", 7, 7, -1);
        row("15M", "15M", 648000, 5, -1);
        row("upper-case hour", "1H", 0, 5, -1);
        row("seconds", "30s", 0, 5, -1);
        row("unknown unit", "5x", 0, 5, -1);
        // Counts that do not read or are not above 0.
        row("no number", "h", 0, 5, -1);
        row("unit alone", "m", 0, 5, -1);
        row("letters", "xh", 0, 5, -1);
        row("empty", "", 0, 5, -1);
        row("zero", "0m", 0, 5, -1);
        row("negative", "-2h", -120, 5, -1);
        row("digits only", "15", 0, 5, -1);
        row("unit first", "m15", 0, 5, -1);
        row("past 64 bits", "99999999999999999y", 0, 5, -1);
        row("a count beyond int", "99999999999m", 99999999999, 5, -1);
        // A candle period is read trimmed; the chart's codes compare exactly.
        row("trailing blank", "15m ", 0, 15, -1);
        row("leading blank", " 4h", 0, 240, -1);
        row("blanks around", "\t1d\n", 0, 1440, -1);
    }
    void readingsOfOneCode()
    {
        QFETCH(QString, code);
        QFETCH(qint64, minutes);
        QFETCH(qint64, duration);
        QFETCH(int, chart);
        QCOMPARE(timeframeMinutes(code), minutes);
        QCOMPARE(qint64(timeframeDuration(code).count()), duration);
        const std::optional<int> listed = chartTimeframeMinutes(code);
        QCOMPARE(listed.value_or(-1), chart);
    }

    void splitsCountAndUnit()
    {
        const std::optional<TimeframeCode> code = readTimeframeCode(u"12h");
        QVERIFY(code);
        QCOMPARE(code->count, qint64(12));
        QCOMPARE(code->unit, u'h');
        QVERIFY(!readTimeframeCode(u"h"));
        QVERIFY(!readTimeframeCode(u"ah"));
        QVERIFY(!readTimeframeCode(u"-h"));
        QVERIFY(!readTimeframeCode(u"1 5m"));
        // An unknown unit still splits: what it is worth is the readings' concern.
        QCOMPARE(readTimeframeCode(u"3q")->unit, u'q');
        QCOMPARE(timeframeUnitMinutes(u'q'), qint64(0));
    }
};

QV_TEST_CLASS(TimeframesTest)
#include "timeframes_test.moc"
