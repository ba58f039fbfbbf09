/*
 * Checks that the jitter moves a refresh period up or down in proportion to a draw between 0 and
 * 1. One test injects a fixed draw and compares exact results, edge cases included; the other uses
 * the default generator and checks the range and the spread of many results.
 */
#include "support/test_registry.h"

#include "alerts/refresh_jitter.h"

#include <QTest>

using std::chrono::microseconds;

class RefreshJitterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void spread_data()
    {
        // The expected values follow period * (1 + fraction * (2 * draw - 1)): 30000000 with draw
        // 0.0 and fraction 0.2 gives 30000000 * 0.8 = 24000000.
        QTest::addColumn<qint64>("period");
        QTest::addColumn<double>("draw");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("zero stays") << qint64(0) << 0.9 << 0.2 << qint64(0);
        QTest::newRow("negative stays") << qint64(-5) << 0.9 << 0.2 << qint64(-5);
        QTest::newRow("lowest draw of 30 s") << qint64(30000000) << 0.0 << 0.2 << qint64(24000000);
        QTest::newRow("middle draw of 60 s") << qint64(60000000) << 0.5 << 0.2 << qint64(60000000);
        QTest::newRow("1 us never becomes 0") << qint64(1) << 0.0 << 0.2 << qint64(1);
        QTest::newRow("half a microsecond rounds up") << qint64(5) << 0.25 << 0.2 << qint64(5);  // 4.5
        QTest::newRow("fraction above 0.9 is 0.9") << qint64(1000) << 0.0 << 3.0 << qint64(100);
        QTest::newRow("negative fraction is 0") << qint64(1000) << 0.0 << -1.0 << qint64(1000);
    }
    void spread()
    {
        QFETCH(qint64, period);
        QFETCH(double, draw);
        QFETCH(double, fraction);
        alerts::RefreshJitter jitter([draw] { return draw; });
        QTEST(qint64(jitter(microseconds(period), fraction).count()), "expected");
    }

    void manyDrawsStayInRange()
    {
        alerts::RefreshJitter jitter;
        const microseconds period(30000000);
        // Both start at the unmoved period, so the checks after the loop pass only if draws went
        // far to each side.
        microseconds lowest = period, highest = period;
        for (int i = 0; i < 20000; ++i) {
            // Without a fraction argument the range is a fifth each way: 30 s gives 24 s up to,
            // but not including, 36 s.
            const microseconds p = jitter(period);
            QVERIFY(p >= microseconds(24000000) && p < microseconds(36000000));
            lowest = std::min(lowest, p);
            highest = std::max(highest, p);
        }
        // One generator spreads the draws over the whole range.
        QVERIFY(lowest < microseconds(24500000));
        QVERIFY(highest > microseconds(35500000));
    }
};

QV_TEST_CLASS(RefreshJitterTest)
#include "refresh_jitter_test.moc"
